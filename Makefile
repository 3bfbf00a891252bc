# Thin wrapper over CMake: `make test`, `make demo`, `make bench`.
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
# Lets ccache share compiled objects between clones of the repository in different folders.
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@bash tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRAND_SANITIZE=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: deps
	@cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_TESTS=OFF >/dev/null
	@cmake --build build-demo -j $(JOBS)
	@bash tools/run-demo build-demo

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_TESTS=OFF -DKESTRAND_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash tools/run-bench $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-demo
