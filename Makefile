# Morvia — the commands a newcomer needs: `make run`, `make test`, `make bench`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
RELEASE_BUILD ?= build-release
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test test-main asan-build test-asan fuzz bench startup-bench package clean

all: build

deps:
	bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

test: deps test-main test-asan fuzz
	@bash scripts/test-summary.sh $(BUILD) $(ASAN_BUILD)

test-main: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-junit junit.xml

$(ASAN_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DMORVIA_SANITIZE=ON -DMORVIA_FUZZ=ON

# The sanitizer build runs its own tools while building (the bank, the template), so the same
# settings apply to building and testing.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One build of the sanitizer tree serves its tests and the fuzzers (also under make -j).
asan-build: $(ASAN_BUILD)/build.ninja
	$(SAN_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: asan-build
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) --output-junit junit.xml

fuzz: asan-build
	$(SAN_ENV) bash scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIA_BENCH=ON -DMORVIA_TESTS=OFF

bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash scripts/bench.sh $(BENCH_BUILD)
	bash scripts/startup-bench.sh $(BENCH_BUILD)

# Start-up time alone: the program to its first shown window, against an empty Qt window and the
# bank's key derivation.
startup-bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash scripts/startup-bench.sh $(BENCH_BUILD)

# The Debian package build/morvia_VERSION_ARCH.deb, from a Release build of its own (no tests).
$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIA_TESTS=OFF

package: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	rm -f $(RELEASE_BUILD)/morvia_*.deb
	cd $(RELEASE_BUILD) && cpack -G DEB
	mkdir -p $(BUILD)
	cp $(RELEASE_BUILD)/morvia_*.deb $(BUILD)/
	@echo "package: $$(ls $(BUILD)/morvia_*.deb)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD)
