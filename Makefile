# Quick start: `make demo` and `make test`. Release build in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps build test demo bench sanitize install package clean

all: build

deps:
	@bash tools/install-deps.sh

# Configured on every build, so that CMAKE_FLAGS given to a later make reach
# the cache too (a configure of an unchanged tree takes about a second).
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash tools/demo.sh $(BUILD)/tiecheck

bench: build
	@bash tools/install-deps.sh --bench
	@bash tools/bench.sh $(BUILD)

# The programs, EPSG tables, man pages and README under $(PREFIX) (DESTDIR
# is honoured too).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package $(BUILD)/tiecheck_<version>_amd64.deb.
package: build
	cmake --build $(BUILD) --target package

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DTIECHECK_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-clang
