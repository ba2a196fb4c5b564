# Front door: `make demo` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# How each build is told its parallelism; empty under build-all, where the
# builds share this make's job server instead.
BUILD_JOBS ?= -j $(JOBS)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DLUMIVEX_WERROR=ON
endif

.PHONY: all build deps configure test demo run clean

all: build

deps:
	@bash scripts/install-deps

configure:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	+@cmake --build $(BUILD_DIR) $(BUILD_JOBS)

test: deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The bundled sample map before and after lumivex-cli brightens it by 1.5.
DEMO_DIR ?= $(BUILD_DIR)/demo
demo: deps build
	@mkdir -p $(DEMO_DIR)
	@echo "== Before: samples/sample.bsp"
	@$(BUILD_DIR)/bin/lumivex-cli --info samples/sample.bsp
	@echo
	@$(BUILD_DIR)/bin/lumivex-cli -b 1.5 -o $(DEMO_DIR)/sample-bright.bsp samples/sample.bsp
	@echo
	@echo "== After: $(DEMO_DIR)/sample-bright.bsp"
	@$(BUILD_DIR)/bin/lumivex-cli --info $(DEMO_DIR)/sample-bright.bsp

# Builds everything and opens the dialog.
run: deps build
	@$(BUILD_DIR)/bin/lumivex

clean:
	rm -rf $(BUILD_DIR)

# The core and CLI suites under AddressSanitizer and UndefinedBehaviorSanitizer.
# Any report aborts the test, so it can never pass for an expected exit status.
SANITIZE_DIR ?= build-sanitize
# -O1 and line tables: what the sanitizers need for fast checks and stack
# traces with file and line, at about half the compile time of -O2 -g.
SANITIZE_OPT ?= -O1 -g1 -DNDEBUG
SANITIZE_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
.PHONY: build-sanitize test-sanitize
build-sanitize:
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)" \
	  -DLUMIVEX_SANITIZE=ON -DLUMIVEX_BUILD_UI=OFF $(CMAKE_FLAGS) > /dev/null
	+@cmake --build $(SANITIZE_DIR) $(BUILD_JOBS)

test-sanitize: deps build-sanitize
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Fuzzing with libFuzzer (clang): each target runs FUZZ_SECONDS; CI runs a short smoke.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
REAL_MAPS ?= ../shared/corpus/real
.PHONY: fuzz fuzz-build
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_DIR) > /dev/null
	+@cmake --build $(FUZZ_DIR) $(BUILD_JOBS) --target fuzz_all
	@$(FUZZ_DIR)/bin/make_fuzz_seeds $(FUZZ_DIR)/seeds samples/sample.bsp $(wildcard $(REAL_MAPS)/*.bsp)

fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(REAL_MAPS)

# Benchmarks: the core with Google Benchmark, then lumivex-cli against cp and dd conv=fsync.
BENCH_DIR ?= build-bench
.PHONY: bench
bench: deps
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_BENCH=ON -DLUMIVEX_BUILD_UI=OFF > /dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target core_bench render_bench make_synthetic_map make_lit_map durable_replace lumivex-cli
	@$(BENCH_DIR)/bin/core_bench --benchmark_min_time=0.2
	@$(BENCH_DIR)/bin/render_bench --benchmark_min_time=0.1 --benchmark_repetitions=5 \
	  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
	@bash bench/compare.sh $(BENCH_DIR)

# The browser page in headless Chromium, through its own controls: texts,
# loads, saves and the preview against lumivex-cli, from disk and served
# (tests/web). The system's Python: Debian's Selenium is installed for it.
WEB_PYTHON ?= /usr/bin/python3
.PHONY: test-web-deps test-web
test-web-deps:
	@bash scripts/install-web-test-deps

test-web: deps build web test-web-deps
	@$(WEB_PYTHON) tests/web/run.py

# The page's speed on the largest real map, set against lumivex-cli's save
# (bench/README.md).
.PHONY: bench-web
bench-web: deps build web test-web-deps
	@$(WEB_PYTHON) bench/web-bench.py

# The core, lumivex-cli and their tests cross-built and run on a big-endian
# host (s390x under qemu-user) and on Windows (MinGW-w64 under Wine); maps
# written there must be byte for byte the ones written here.
BE_DIR ?= build-be
WIN_DIR ?= build-win
.PHONY: test-bigendian test-windows
.PHONY: cross-deps cross-build-bigendian cross-build-windows
cross-deps:
	@bash scripts/install-cross-deps bigendian
	@bash scripts/install-cross-deps windows

cross-build-bigendian:
	+@BUILD_DIR=$(BE_DIR) JOBS="$(subst -j ,,$(BUILD_JOBS))" bash scripts/cross-build bigendian

cross-build-windows:
	+@BUILD_DIR=$(WIN_DIR) JOBS="$(subst -j ,,$(BUILD_JOBS))" bash scripts/cross-build windows

# This machine's programs are those of $(BUILD_DIR), built once for all.
test-bigendian: deps build
	@bash scripts/install-cross-deps bigendian
	@BUILD_DIR=$(BE_DIR) REFERENCE_DIR=$(BUILD_DIR) JOBS=$(JOBS) bash scripts/cross-test bigendian

test-windows: deps build
	@bash scripts/install-cross-deps windows
	@BUILD_DIR=$(WIN_DIR) REFERENCE_DIR=$(BUILD_DIR) JOBS=$(JOBS) bash scripts/cross-test windows

# The dialog as a page in the browser, compiled to WebAssembly by Debian's
# emscripten: build-web/, then dist/web/ (index.html and its files, to serve
# as a folder; lumivex.html, the same page in one file that opens from disk).
# Debian's acorn, which emscripten's optimizer needs, is under /usr/share/nodejs.
WEB_BUILD_DIR ?= build-web
WEB_DIST_DIR ?= dist/web
WEB_ENV = NODE_PATH=/usr/share/nodejs
.PHONY: web-deps web
web-deps:
	@bash scripts/install-web-deps

web: web-deps
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_UI=OFF \
	  -DLUMIVEX_BUILD_TESTS=OFF $(CMAKE_FLAGS) > /dev/null
	+@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) $(BUILD_JOBS) --target lumivex_web
	@rm -rf $(WEB_DIST_DIR) && mkdir -p $(WEB_DIST_DIR)
	@cd $(WEB_BUILD_DIR)/web && cp index.html style.css lumivex-page.js lumivex.js lumivex.wasm lumivex.html \
	  $(CURDIR)/$(WEB_DIST_DIR)/
	@echo "web: $(WEB_DIST_DIR)/index.html (serve the folder) and $(WEB_DIST_DIR)/lumivex.html (one file)"

# The release packages in dist/: the Linux .deb from $(BUILD_DIR), the
# Windows zip from $(WIN_DIR), the web zip from $(WEB_DIST_DIR), the trees
# the tests ran.
.PHONY: dist
dist: deps build web
	@bash scripts/install-cross-deps windows
	@LINUX_DIR=$(BUILD_DIR) WINDOWS_DIR=$(WIN_DIR) WEB_DIR=$(WEB_DIST_DIR) JOBS=$(JOBS) bash scripts/dist

# Every C++ source in the shape .clang-format gives (Debian's clang-format 14).
CLANG_FORMAT ?= clang-format
.PHONY: format format-check
format:
	@git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) -i

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) --dry-run --Werror

# The checks of .clang-tidy over the product's sources this machine compiles (the
# Windows-only files are the cross build's, the browser-only ones the web build's),
# every finding an error.
CLANG_TIDY ?= clang-tidy
.PHONY: tidy
tidy: build
	@git ls-files 'src/*.cpp' | grep -v -e '_windows\.cpp$$' -e '^src/win32/' -e '^src/web/web_bindings' -e '^src/web/linux_file_calls' \
	  | xargs -P $(JOBS) -n 4 $(CLANG_TIDY) -p $(BUILD_DIR) --quiet

# Every configuration the checks use, built side by side: `make -j N build-all`
# runs the five builds at once under one limit of N jobs (they share this
# make's job server), which keeps all cores busy where one build alone waits on
# its slowest files. Installs nothing: run deps and cross-deps first.
.PHONY: build-all
build-all: BUILD_JOBS =
build-all: build build-sanitize fuzz-build cross-build-bigendian cross-build-windows
