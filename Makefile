# Two commands do everything: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
DEMO_SHOT := $(BUILD)/demo.png

.PHONY: deps build build-asan run server test demo lint package clean fuzz web web-build web-native test-web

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)/game $(WEB_BUILD)/web-test

# The browser build: the same game compiled to WebAssembly. `make web` installs what is missing,
# builds the libraries once into $(WEB_BUILD)/deps, builds the page and serves it, with its game
# service, on http://127.0.0.1:$(WEB_PORT)/. `make test-web` plays it in headless Chromium.
WEB_BUILD := build-web
WEB_GAME := $(WEB_BUILD)/game
WEB_PORT ?= 8080
WEB_JOBS ?= 4
# Debian's emscripten runs its optimizer scripts on Debian's node modules.
WEB_ENV := NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs

$(WEB_GAME)/CMakeCache.txt:
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_GAME) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DVELK_WEB_DEPS=$(CURDIR)/$(WEB_BUILD)/deps

# The desktop's velk-server serves the page; the tests also compare with the desktop game.
web-native: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target velk velk-server

web-build:
	@WEB_BUILD=$(WEB_BUILD) JOBS=$(WEB_JOBS) tools/web-deps.sh
	@$(MAKE) --no-print-directory $(WEB_GAME)/CMakeCache.txt
	$(WEB_ENV) cmake --build $(WEB_GAME) -j $(WEB_JOBS)
	@tools/web-pack.sh $(WEB_GAME)

web: web-build web-native
	@echo "Velk in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops it)"
	./$(BUILD)/velk-server --listen 127.0.0.1:$(WEB_PORT) --db sqlite:$(WEB_BUILD)/service.db --web-root $(WEB_GAME)

test-web: web-build web-native
	@mkdir -p $(WEB_BUILD)/web-test
	@cp tests/web/package.json tests/web/package-lock.json $(WEB_BUILD)/web-test/
	cd $(WEB_BUILD)/web-test && npm ci --no-audit --no-fund --loglevel=error
	cd tests/web && NODE_PATH=$(CURDIR)/$(WEB_BUILD)/web-test/node_modules VELK_WEB_PAGE=$(CURDIR)/$(WEB_GAME) \
	  VELK_BINARY=$(CURDIR)/$(BUILD)/velk VELK_SERVER_BINARY=$(CURDIR)/$(BUILD)/velk-server node --test page.test.js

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
