# Two commands do everything: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
DEMO_SHOT := $(BUILD)/demo.png

.PHONY: deps build build-asan run server test demo lint package clean fuzz

deps:
	@tools/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_WERROR=ON -DVELK_BENCH=OFF

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: running the headless demo instead of opening a window."; \
	  $(MAKE) --no-print-directory demo; \
	else \
	  ./$(BUILD)/velk; \
	fi

# The online game service on the embedded default, for players on this machine or behind a proxy.
server: build
	./$(BUILD)/velk-server --listen 127.0.0.1:8080 --db sqlite:velk-service.db

demo:
	@./$(BUILD)/velk --headless --autoplay --ads ok --seed 1 --frames 36000 --screenshot $(DEMO_SHOT) --demo-report

# Tests never need a screen or a sound card: SDL's dummy drivers stand in for both.
TEST_ENV := SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

test: build build-asan
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && $(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Member naming (.clang-tidy) over every source under src/, from the release build's compile database.
lint: deps $(BUILD)/CMakeCache.txt
	@tools/lint.sh $(BUILD) $(JOBS)

# A .deb of the optimised build in build/package/.
package: build
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# libFuzzer runs: clang builds every fuzz/fuzz_NAME.cpp, each runs FUZZ_RUNS inputs from its corpus.
FUZZ_BUILD := build-fuzz
FUZZ_RUNS ?= 20000
FUZZ_TARGETS ?= $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_FUZZ=ON -DVELK_BENCH=OFF

fuzz: deps
	@tools/fuzz-deps.sh
	@$(MAKE) --no-print-directory $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@tools/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_TARGETS)
