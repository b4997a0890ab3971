# Quick start: `make demo` and `make test`. Everything a fresh machine needs is
# installed by scripts/bootstrap, which every target runs first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build demo test test-asan test-tsan bench fuzz fuzz-build format clean install install-programs uninstall package

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B build -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

# The demo builds only the programs it runs, not the test programs.
DEMO_PROGRAMS = quaydeck helm-stand-in
demo: configure
	@cmake --build build -j $(JOBS) --target $(DEMO_PROGRAMS)
	@scripts/demo

test: build
	@cd build && ctest --output-on-failure -j $(JOBS)

# Sanitizers inflate stack frames: deep-but-legal nesting (YAML, templates)
# needs a bigger stack than the default 8 MiB, but ASan mistrusts stacks of
# 64 MiB and more (false reports when a deep stack unwinds), hence 48 MiB.
# ThreadSanitizer cannot record the 100,000-deep template recursion of the
# conformance cases (its stack depot holds 65,536 frames); those cases are
# single-threaded and run under ASan.
SAN_STACK_KB ?= 49152

test-asan: bootstrap
	@cmake -S . -B build-asan -G Ninja -DQD_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ulimit -s $(SAN_STACK_KB) 2>/dev/null; cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QD_BUILD_DIR=$(CURDIR)/build-asan ctest --output-on-failure -j $(JOBS)

test-tsan: bootstrap
	@cmake -S . -B build-tsan -G Ninja -DQD_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@ulimit -s $(SAN_STACK_KB) 2>/dev/null; cd build-tsan && TSAN_OPTIONS=halt_on_error=1 QD_BUILD_DIR=$(CURDIR)/build-tsan ctest --output-on-failure -j $(JOBS) -E '^conformance_'

# Release build of its own (build-bench), then every benchmark pair and the
# micro benchmarks; BENCH_ARGS passes options on (e.g. --releases 500 --runs 9).
BENCH_ARGS ?=
bench: bootstrap
	@bench/run --build-dir build-bench --micro $(BENCH_ARGS)

# Builds the libFuzzer targets into build-fuzz and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run

# Only builds the libFuzzer targets (no run): CI keeps them compiling.
fuzz-build: bootstrap
	@FUZZ_JOBS=$(JOBS) fuzz/run --build-only

# The program, its completion scripts (bash, zsh, fish), manual page and
# README under PREFIX, staged below DESTDIR when given. The install records a
# manifest (PREFIX/share/quaydeck/install-manifest) from which uninstall
# removes exactly what it added.
PREFIX ?= /usr/local
DESTDIR ?=
# Installing builds only what is installed: the program and the texts it
# prints (completion scripts, manual pages), not the test programs.
INSTALL_PROGRAMS = quaydeck quaydeck_share
install-programs: configure
	@cmake --build build -j $(JOBS) --target $(INSTALL_PROGRAMS)

install: install-programs
	@packaging/install-tree install build "$(PREFIX)" "$(DESTDIR)"

uninstall:
	@packaging/install-tree uninstall "$(PREFIX)" "$(DESTDIR)"

# build/quaydeck_<version>_<arch>.deb, the version being the program's own.
package: install-programs
	@packaging/make-deb build

# Rewrites every C and C++ file to the layout of .clang-format (CI checks it).
format: bootstrap
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz-check
