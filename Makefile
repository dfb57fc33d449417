# The two commands a user needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20

GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
APT_PACKAGES := cmake g++ clang libncurses-dev googletest libgtest-dev libbenchmark-dev tmux binutils make

.PHONY: all deps build run test unit-asan fuzz bench clean

all: build

deps:
	@missing=""; \
	for p in $(APT_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMUX_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/romux

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory unit-asan
	$(MAKE) --no-print-directory fuzz

unit-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROMUX_SANITIZE=ON -DROMUX_TESTS_ONLY=ON -DROMUX_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	@if ls tests/fuzz/*.cpp >/dev/null 2>&1; then \
	  cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DROMUX_FUZZ=ON -DROMUX_TESTS_ONLY=ON >/dev/null && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$(for f in tests/fuzz/*.cpp; do basename $$f .cpp; done) && \
	  for f in tests/fuzz/*.cpp; do \
	    name=$$(basename $$f .cpp); corpus=tests/fuzz/corpus/$$name; work=$(FUZZ_BUILD)/corpus-$$name; \
	    mkdir -p $$work; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    ./$(FUZZ_BUILD)/$$name -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=0 $$work $$corpus \
	      >$(FUZZ_BUILD)/$$name.log 2>&1 || { tail -n 40 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  done; \
	fi

bench: build
	@for b in $(BUILD)/bench_*; do [ -x $$b ] && echo "== $$b" && $$b; done; \
	for s in bench/*.sh; do [ -f $$s ] && echo "== $$s" && BUILD=$(BUILD) bash $$s; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
