# Marvolt: `make run` plays, `make test` checks everything. Both set up a fresh Debian 12
# machine first (the packages below, installed with apt-get when missing).

PACKAGES := cmake ninja-build g++ pkg-config \
	libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev \
	fonts-ipafont-gothic libgtest-dev libbenchmark-dev \
	xvfb xauth xdotool imagemagick clang libclang-rt-14-dev

BUILD := build
SAN_BUILD := build-sanitize
JOBS := $(shell nproc)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test build deps bench clean

run: build
	cd $(BUILD) && ./marvolt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD) -G Ninja -DMARVOLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

build: deps
	cmake -S . -B $(BUILD) -G Ninja >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	$(BUILD)/bench/marvolt_bench

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing: $$missing"; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
