# Thin front over CMake. `make test` is what CI runs.
JOBS ?= $(shell nproc)
BUILD ?= build
RUN_BUILD ?= build-run
PREFIX ?= /usr/local
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
TSAN_BUILD ?= build-tsan
FUZZ_RUNS ?= 200000
SMOKE_RUNS ?= 20000
FUZZ_MAX_LEN ?= 262144

# The x11 tests under other window managers, each on its stock configuration.
# `make test` runs a short placement and drag subset under each of OTHER_WMS;
# `make test-wms` runs the whole x11 suite under each of ALL_WMS in turn.
OTHER_WMS ?= xfwm4 fluxbox icewm metacity jwm
ALL_WMS ?= openbox $(OTHER_WMS) marco kwin_x11 mutter
WM_SUBSET ?= PlacementTest\.|PlacementFactsTest\.|DragByTheTitleBar/shift_|DraggedOutOfItsZone|AfterADragWithTheDragKey
# The program inside whole desktops, each started as its own session starts it;
# `make test` runs it inside Xfce only (the default of TILEWICK_TEST_DESKTOP).
DESKTOPS ?= kde xfce lxqt mate cinnamon gnome

.PHONY: deps configure build test test-wms test-under-load test-desktops wm-subset tsan bench fuzz fuzz-build fuzz-smoke run install deb clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILEWICK_SANITIZE=ON

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The fuzz smoke runs first so that ctest's summary closes the output.
test: build
	@$(MAKE) --no-print-directory fuzz-smoke
	@$(MAKE) --no-print-directory tsan
	@$(MAKE) --no-print-directory wm-subset
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

wm-subset: build
	@for wm in $(OTHER_WMS); do \
	  echo "== x11 subset under $$wm"; \
	  TILEWICK_TEST_WM=$$wm ctest --test-dir $(BUILD) -L x11 -R '$(WM_SUBSET)' --output-on-failure -j $(JOBS) || exit 1; \
	done

# A desktop that cannot run here is skipped with its reason, never passed.
test-desktops: build
	@bash scripts/install-deps desktops
	@failed=""; for desktop in $(DESKTOPS); do \
	  echo "== the program inside $$desktop"; \
	  TILEWICK_TEST_DESKTOP=$$desktop ctest --test-dir $(BUILD) -L x11 -R '^DesktopTest\.' --output-on-failure -j $(JOBS) || failed="$$failed $$desktop"; \
	  grep -h -A1 'desktop_test.cpp:[0-9]*: Skipped' $(BUILD)/Testing/Temporary/LastTest.log | grep -v -e Skipped -e '^--' | sort -u | sed 's/^/skipped: /'; \
	done; \
	if [ -n "$$failed" ]; then echo "failed inside:$$failed"; exit 1; fi

test-wms: build
	@for wm in $(ALL_WMS); do \
	  echo "== x11 suite under $$wm"; \
	  TILEWICK_TEST_WM=$$wm ctest --test-dir $(BUILD) -L x11 --output-on-failure -j $(JOBS) || exit 1; \
	done

# The x11 and black-box suites, then the program inside each desktop, while
# stress-ng keeps every core busy.
test-under-load: build
	@bash scripts/install-deps desktops
	@DESKTOPS="$(DESKTOPS)" bash scripts/test-under-load $(BUILD) $(JOBS)

$(FUZZ_BUILD)/build.ninja: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEWICK_FUZZ=ON

fuzz-build: $(FUZZ_BUILD)/build.ninja
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A short bounded run of every fuzz target; part of `make test`.
fuzz-smoke: fuzz-build
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(SMOKE_RUNS)

fuzz: fuzz-build
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_MAX_LEN)

# The real-thread tests alone, under ThreadSanitizer; part of `make test`.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILEWICK_TSAN=ON
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target platform_thread_tests
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/platform_thread_tests --gtest_brief=1

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEWICK_BENCH=ON
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/run-bench $(BENCH_BUILD)

# The program as users run it: optimised, with debug information, no sanitizers,
# in its own build folder. Ninja configures again by itself when a CMake file
# changes, so a start after the first spends no time on configuring.
RUN_CONFIGURE = cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(RUN_BUILD)/build.ninja: | deps
	@$(RUN_CONFIGURE)

run: $(RUN_BUILD)/build.ninja
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target tilewick
	@./$(RUN_BUILD)/app/shell/tilewick $(ARGS)

# `make install PREFIX=$$HOME/.local` installs for one user; DESTDIR stages.
install: deps
	@$(RUN_CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target tilewick_installed_files
	@cmake --install $(RUN_BUILD)

deb: deps
	@$(RUN_CONFIGURE) -DCMAKE_INSTALL_PREFIX=/usr
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target tilewick_installed_files
	@cd $(RUN_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(TSAN_BUILD)
