# Marvolt: `make run` plays, `make test` checks everything. Both set up a fresh Debian 12
# machine first (the packages below, installed with apt-get when missing).

PACKAGES := cmake ninja-build g++ pkg-config \
	libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev \
	fonts-ipafont-gothic libgtest-dev libbenchmark-dev \
	xvfb xauth xdotool imagemagick openbox libxtst-dev clang libclang-rt-14-dev \
	desktop-file-utils appstream lintian dpkg-dev file groff-base \
	libcpp-httplib-dev libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev postgresql-common postgresql libcurl4-openssl-dev curl systemd python3 \
	libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev ffmpeg wrk nginx-light \
	nodejs bsdextrautils

BUILD := build
SAN_BUILD := build-sanitize
PACKAGE_BUILD := build-package
PREFIX ?= /usr/local
JOBS := $(shell nproc)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test test-sanitize build deps bench clean install uninstall package golden-replays replay-builds web \
	web-deps web-serve web-test browser-tests screenshots board-serve latency

run: build
	cd $(BUILD) && ./marvolt

# What a contributor runs: the native build and its suite, the golden replays in the other
# builds, the browser build and its tests; each phase timed, the times printed at the end.
PHASE := tools/test/phase.sh
# A suite in build folder $(1): one test a core among those that take one, the checks that
# mostly wait beside them (cmake/test_cores.cmake; the build writes test-cores.json).
suite = ctest --test-dir $(1) --output-on-failure -j $$(( 2 * $(JOBS) )) --resource-spec-file $(abspath $(1))/test-cores.json
test:
	@mkdir -p $(BUILD) && : > $(BUILD)/test-phases.txt
	@$(PHASE) $(BUILD)/test-phases.txt packages $(MAKE) --no-print-directory web-deps
	@$(PHASE) $(BUILD)/test-phases.txt build $(MAKE) --no-print-directory build
	@$(PHASE) $(BUILD)/test-phases.txt "native suite" $(call suite,$(BUILD))
	@$(PHASE) $(BUILD)/test-phases.txt "replay builds" $(MAKE) --no-print-directory replay-builds
	@$(PHASE) $(BUILD)/test-phases.txt "web build" $(MAKE) --no-print-directory web
	@$(PHASE) $(BUILD)/test-phases.txt "browser tests" $(MAKE) --no-print-directory browser-tests
	@$(PHASE) --summary $(BUILD)/test-phases.txt

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer (at -O1, with line
# tables; the checks that run none of our C++ stay in make test's suite). Run it before a change
# lands, as CI does after make test: it finds what the optimised build hides.
test-sanitize:
	@mkdir -p $(SAN_BUILD) && : > $(SAN_BUILD)/test-phases.txt
	@$(PHASE) $(SAN_BUILD)/test-phases.txt packages $(MAKE) --no-print-directory deps
	@$(PHASE) $(SAN_BUILD)/test-phases.txt "sanitizer build" sh -c 'cmake -S . -B $(SAN_BUILD) -G Ninja \
		-DMARVOLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build $(SAN_BUILD) -j $(JOBS)'
	@$(PHASE) $(SAN_BUILD)/test-phases.txt "sanitizer suite" $(call suite,$(SAN_BUILD))
	@$(PHASE) --summary $(SAN_BUILD)/test-phases.txt | sed 's/^make test:/make test-sanitize:/'

# The golden replays in the builds the rest of make test does not make: Clang at -O3, the
# package's flags, and GCC at -O3 for x86-64-v3 (where it could fuse a multiply and an add). Each
# builds marvolt-sim alone and plays on build/'s media (the native and sanitizer builds check
# them in ctest, the browser's simulator in web-test).
REPLAY_BUILDS := build-replays
X86_64_V3 := $(shell grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && echo -march=x86-64-v3)
replay-builds: build
	@[ -n "$(X86_64_V3)" ] || echo "replay-builds: this processor lacks AVX2 or FMA; the x86-64-v3 builds are made for it without"
	CC=clang CXX=clang++ cmake -S . -B $(REPLAY_BUILDS)/clang -G Ninja -DMARVOLT_SIM_ONLY=ON \
		-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$(X86_64_V3)" >/dev/null
	tools/configure-package-build.sh $(REPLAY_BUILDS)/package -DMARVOLT_SIM_ONLY=ON >/dev/null
	cmake -S . -B $(REPLAY_BUILDS)/gcc-v3 -G Ninja -DMARVOLT_SIM_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG $(X86_64_V3)" >/dev/null
	for variant in clang package gcc-v3; do \
		cmake --build $(REPLAY_BUILDS)/$$variant -j $(JOBS) --target marvolt-sim >/dev/null || exit 1; \
	done
	@# Each build plays its games one at a time: the three builds play side by side, each saying
	@# what it found once all are done.
	@for variant in clang package gcc-v3; do \
		{ tests/replays/check_build.sh $$variant $(BUILD) $(REPLAY_BUILDS)/$$variant/marvolt-sim && \
		  tests/replays/take_over.sh $(BUILD) $(BUILD)/marvolt-sim $(REPLAY_BUILDS)/$$variant/marvolt-sim; \
		  echo $$? > $(REPLAY_BUILDS)/$$variant.status; } > $(REPLAY_BUILDS)/$$variant.out 2>&1 & \
	done; wait; \
	failed=0; \
	for variant in clang package gcc-v3; do \
		cat $(REPLAY_BUILDS)/$$variant.out; [ "$$(cat $(REPLAY_BUILDS)/$$variant.status)" = 0 ] || failed=1; \
	done; \
	exit $$failed

build: deps
	cmake -S . -B $(BUILD) -G Ninja >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The game's benchmarks, then the board's reads beside nginx and its checks a second per core
# (bench/board_bench.py, on 127.0.0.1).
bench: build
	$(BUILD)/bench/marvolt_bench
	python3 bench/board_bench.py $(BUILD)

# Key to screen (README: "Input latency"): on the desktop a bare SDL loop and the game under Xvfb
# with openbox, each key timed from its press to the changed window; then, when the browser build
# is there (LATENCY_WEB=1 makes it first), key to canvas in headless Chromium. A measurement, not
# a test.
LATENCY_WEB ?= 0
latency: build $(if $(filter 1,$(LATENCY_WEB)),web)
	cmake --build $(BUILD) -j $(JOBS) --target latency_probe bare_loop
	tests/platform/desktop/latency.sh $(BUILD)
	@if [ -f $(WEB_BUILD)/site/index.html ]; then \
		cd tests/web && npm ci --no-audit --no-fund --silent && node latency.mjs ../../$(WEB_BUILD)/site; \
	else echo "latency: no browser build in $(WEB_BUILD)/site (make web, or LATENCY_WEB=1)"; fi

# Installs the game and the board (marvolt-board, marvolt-sim, their manual pages and the systemd
# unit, not enabled) under PREFIX (DESTDIR=... stages it elsewhere), and keeps the list of what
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

# The Debian packages in $(PACKAGE_BUILD)/: marvolt_<version>_<arch>.deb (the game) and
# marvolt-board_<version>_<arch>.deb (the board, needing the game's), from an optimised build of
# their own with Debian's hardening flags, made by CPack, then lintian's verdict (fails on an
# error or a warning).
package: deps
	tools/configure-package-build.sh $(PACKAGE_BUILD) -DMARVOLT_BENCH=OFF >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target marvolt marvolt-board marvolt-sim
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error,warning $(PACKAGE_BUILD)/marvolt_*.deb $(PACKAGE_BUILD)/marvolt-board_*.deb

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

# npm is a package of its own beside Debian's Node.js, and part of Node.js from elsewhere (which
# would refuse Debian's): installed only when no npm is there.
web-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(WEB_PACKAGES) $(if $(shell command -v npm),,npm)"

# The site in $(WEB_BUILD)/site, and marvolt-sim for node in $(WEB_BUILD)/marvolt-sim.js. The SDL
# libraries for the browser are built once from Debian's sources (minutes) and kept in
# ~/.cache/marvolt; later builds take seconds.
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

web-test: web
	$(MAKE) --no-print-directory browser-tests

# The browser build's tests (after make web): the golden replays, and games taken over from them,
# in the simulator built for node; then the site in headless Chromium, driven by playwright-core
# (tests/web), the test files side by side (tests/web/run_all.mjs): the game end to end, pictures
# in $(WEB_BUILD)/web-test; two tabs sharing the storage, and a storage that fails
# (storage-test); ?replay= addresses a site answers badly (a redirect, no answer, a huge body); the
# site's content-named files under the README's headers; its scaling on two screens
# (scale-test); two game pads of the page's own driving it (pad-test); shot bound to another key
# on the Controls page (keys-test); the assists set on their page and a game paced at 50 %
# (assists-test); the site served by a real marvolt-board on 127.0.0.1 (board-test).
browser-tests:
	tests/replays/check_build.sh webassembly $(WEB_NATIVE) node $(WEB_BUILD)/marvolt-sim.js
	cmake --build $(WEB_NATIVE) -j $(JOBS) --target marvolt-sim marvolt-board
	tests/replays/take_over.sh $(WEB_NATIVE) $(WEB_NATIVE)/marvolt-sim node $(WEB_BUILD)/marvolt-sim.js
	cd tests/web && npm ci --no-audit --no-fund --silent
	node tests/web/run_all.mjs $(WEB_NATIVE) $(WEB_BUILD)/site $(WEB_BUILD)

# The README's pictures in docs/: frame shots of marvolt-sim from fixed inputs, and the page in
# headless Chromium. Renew them (and commit docs/) when a screen changes.
screenshots: build web
	cd tests/web && npm ci --no-audit --no-fund --silent
	tools/screenshots/screenshots.sh $(BUILD) $(WEB_BUILD)/site docs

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
	rm -rf $(BUILD) $(SAN_BUILD) $(PACKAGE_BUILD) $(REPLAY_BUILDS) $(WEB_BUILD)
