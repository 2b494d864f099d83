# Marvolt: `make run` plays, `make test` checks everything. Both set up a fresh Debian 12
# machine first (the packages below, installed with apt-get when missing).

PACKAGES := cmake ninja-build g++ pkg-config \
	libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev \
	fonts-ipafont-gothic libgtest-dev libbenchmark-dev \
	xvfb xauth xdotool imagemagick clang libclang-rt-14-dev \
	desktop-file-utils appstream lintian dpkg-dev file groff-base \
	libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev postgresql-common postgresql libcurl4-openssl-dev

BUILD := build
SAN_BUILD := build-sanitize
PACKAGE_BUILD := build-package
PREFIX ?= /usr/local
JOBS := $(shell nproc)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test build deps bench clean install uninstall package golden-replays web web-deps web-serve web-test \
	board-serve

run: build
	cd $(BUILD) && ./marvolt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN_BUILD) -G Ninja -DMARVOLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory web-test

build: deps
	cmake -S . -B $(BUILD) -G Ninja >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	$(BUILD)/bench/marvolt_bench

# Installs the game under PREFIX (DESTDIR=... stages it elsewhere), and keeps the list of what
# it installed for `make uninstall` (the tests' own installs rewrite install_manifest.txt).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	cp $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt

# Removes those files, and the game's own folders once empty.
uninstall:
	@list=$(BUILD)/installed_files.txt; \
	[ -f $$list ] || { echo "make uninstall: no $$list, so nothing installed by make install"; exit 1; }; \
	while read -r file || [ -n "$$file" ]; do \
		rm -f "$(DESTDIR)$$file"; \
		dir=$$(dirname "$(DESTDIR)$$file"); \
		while [ "$${dir#*/marvolt}" != "$$dir" ] && rmdir "$$dir" 2>/dev/null; do dir=$$(dirname "$$dir"); done; \
	done < $$list; \
	rm $$list; echo "Removed what make install put in place"

# The Debian package, marvolt_<version>_<arch>.deb in $(PACKAGE_BUILD)/: an optimised build of
# its own with Debian's hardening flags (its -O2 and -Werror left out: Release sets the first,
# -Wall -Wextra are ours), made by CPack, then lintian's verdict (fails on an error).
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP="-g -O2 -Werror=format-security" \
		DEB_CXXFLAGS_MAINT_STRIP="-g -O2 -Werror=format-security"; \
	flags() { dpkg-buildflags --get $$1; }; \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVOLT_BENCH=OFF \
		-DCMAKE_C_FLAGS="$$(flags CPPFLAGS) $$(flags CFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$(flags CPPFLAGS) $$(flags CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)" >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target marvolt
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian $(PACKAGE_BUILD)/marvolt_*.deb

# Renews the golden replays in tests/replays (a clear of every stage, checked by make test):
# a deliberate act after a change to the game's logic, its speeds or the generated stages.
golden-replays: build
	cmake --build $(BUILD) -j $(JOBS) --target clearbot
	tools/clearbot/golden_replays.sh $(BUILD) tests/replays $(STAGES)

# ---- The browser build (README: "Play in a browser") ----
WEB_BUILD := build-web
WEB_PACKAGES := emscripten python3-fonttools fontconfig chromium
WEB_PORT ?= 8000
# Its media come from the native media generator: build/'s when that is configured (make test
# has just built it), else a native tree of the web build's own.
WEB_NATIVE ?= $(if $(wildcard $(BUILD)/build.ninja),$(BUILD),$(WEB_BUILD)/native)
WEB_ENV := NODE_PATH=/usr/share/nodejs

web-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(WEB_PACKAGES)"

# The site in $(WEB_BUILD)/site. The SDL libraries for the browser are built once from Debian's
# sources (minutes) and kept in ~/.cache/marvolt; later builds take seconds.
web: web-deps
	cmake -S . -B $(WEB_NATIVE) -G Ninja >/dev/null
	cmake --build $(WEB_NATIVE) -j $(JOBS) --target media
	libs=$$(JOBS=$(JOBS) tools/web/build-libs.sh | tail -n 1) && \
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVOLT_WEB_LIBS="$$libs" \
		-DMARVOLT_MEDIA_DIR="$(abspath $(WEB_NATIVE))/media" \
		-DMARVOLT_ICON="$(abspath $(WEB_NATIVE))/icons/marvolt-64.png" >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "The site: $(WEB_BUILD)/site, $$(du -sh $(WEB_BUILD)/site | cut -f1) (make web-serve shows it)"

web-serve: web
	@echo "Marvolt on http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	python3 -m http.server --bind 127.0.0.1 $(WEB_PORT) --directory $(WEB_BUILD)/site

# The site in headless Chromium, driven by playwright-core (tests/web); pictures in
# $(WEB_BUILD)/web-test.
web-test: web
	cd tests/web && npm ci --no-audit --no-fund --silent
	node tests/web/site_test.mjs $(WEB_BUILD)/site $(WEB_BUILD)/web-test

# ---- The scoreboard (README: "Hosting a board") ----
BOARD_PORT ?= 8080
# A local board on 127.0.0.1: SQLite in the build folder, the browser build under /play/, no rate
# limit. BOARD_WEB=0 leaves the browser build out (it takes minutes the first time).
BOARD_WEB ?= 1

board-serve: build $(if $(filter 1,$(BOARD_WEB)),web)
	@echo "Marvolt Board on http://127.0.0.1:$(BOARD_PORT)/ (Ctrl+C stops); database $(BUILD)/board.sqlite"
	$(BUILD)/marvolt-board --listen 127.0.0.1:$(BOARD_PORT) --db sqlite:$(abspath $(BUILD))/board.sqlite \
		--rate-limit 0 $(if $(filter 1,$(BOARD_WEB)),--site $(WEB_BUILD)/site)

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
	rm -rf $(BUILD) $(SAN_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
