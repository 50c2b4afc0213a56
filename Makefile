# Quick start: `make run` and `make test`. Both install what a fresh Debian machine lacks first.
.PHONY: all deps configure build test run bench asan tsan fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default

test: build
	@ctest --preset default

run: build
	@bash tools/run-demo.sh

bench: build
	@bash tools/run-benchmarks.sh

asan: deps
	@cmake --preset asan >/dev/null && cmake --build --preset asan && ctest --preset asan
	@cmake --preset asan-exit >/dev/null && cmake --build --preset asan-exit && ctest --preset asan-exit

tsan: deps
	@cmake --preset tsan >/dev/null && cmake --build --preset tsan && ctest --preset tsan

# Every fuzz target for SECONDS (default 60), JOBS at once (default 6); RUNS caps the runs of each.
fuzz: deps
	@bash tools/run-fuzz.sh campaign $(or $(SECONDS),60) $(or $(RUNS),0)

clean:
	rm -rf build build-asan build-asan-exit build-tsan build-fuzz
