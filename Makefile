# SPDX-License-Identifier: GPL-2.0-or-later
# The two commands a user needs: `make run` and `make test`.
# `make install` (PREFIX, DESTDIR) and `make package` (a .deb) for the rest.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX     ?= /usr/local
# Set by `make test`: each stage appends its counts here for the closing line.
TALLY      ?=

GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
# What the programs need, and what the tests, sanitizer and fuzz passes,
# benchmarks and package checks need beside it.
RUN_PACKAGES  := cmake g++ libncurses-dev make
TEST_PACKAGES := clang googletest libgtest-dev libbenchmark-dev tmux binutils srecord \
  binutils-m68k-linux-gnu binutils-avr binutils-arm-none-eabi dpkg-dev man-db lintian

.PHONY: all deps test-deps build build-all run test unit-asan pair-tsan fuzz bench install package clean

all: build

# Installs what is missing of the packages named (as root), or lists them.
install-packages = missing=""; \
	for p in $(1); do \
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

deps:
	@$(call install-packages,$(RUN_PACKAGES))

test-deps:
	@$(call install-packages,$(RUN_PACKAGES) $(TEST_PACKAGES))

# A new build folder starts with the programs alone; `make test` turns the
# tests on in the same folder, and `make run` after it still builds only the
# programs.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROMUX_WERROR=ON -DBUILD_TESTING=OFF

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target romux romuxpp

build-all: test-deps $(BUILD)/CMakeCache.txt
	@grep -q '^BUILD_TESTING:BOOL=ON$$' $(BUILD)/CMakeCache.txt || cmake $(BUILD) -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/romux

# Passing tests are not listed and failures are shown in full; every stage
# runs even after a failure, and the run ends with one line of counts.
test: build-all
	@tally=$(abspath $(BUILD))/test-tally; rm -f $$tally; status=0; \
	scripts/quiet_ctest.sh $(BUILD) main $$tally $(JOBS) || status=1; \
	scripts/shuffled_unit.sh $(BUILD) $$tally || status=1; \
	$(MAKE) --no-print-directory unit-asan TALLY=$$tally || status=1; \
	$(MAKE) --no-print-directory pair-tsan TALLY=$$tally || status=1; \
	$(MAKE) --no-print-directory fuzz TALLY=$$tally || status=1; \
	scripts/test_summary.sh $$tally || status=1; \
	exit $$status

# Build output goes to a log that is shown only when the build fails.
quiet-build = cmake --build $(1) -j $(JOBS) $(2) >$(1)/build.log 2>&1 || { \
	  grep -v '^\[[0-9]*/[0-9]*\] ' $(1)/build.log; \
	  if [ -n "$(TALLY)" ]; then echo "$(3) 0 1 0 build-failed" >>"$(TALLY)"; fi; exit 1; }

# The unit tests, and the end-to-end tests of signals during a pair's work
# on programs built with the same sanitizers.
unit-asan: test-deps
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROMUX_SANITIZE=ON -DROMUX_TESTS_ONLY=OFF -DROMUX_WERROR=ON >/dev/null
	@$(call quiet-build,$(ASAN_BUILD),--target romux_tests romux_e2e,asan)
	@status=0; \
	scripts/quiet_ctest.sh $(ASAN_BUILD) asan "$(TALLY)" $(JOBS) '' unit || status=1; \
	scripts/quiet_ctest.sh $(ASAN_BUILD) asan "$(TALLY)" $(JOBS) 'PairSignals' || status=1; \
	exit $$status

# The threads of a pair under ThreadSanitizer: the programs built with it,
# and every end-to-end test of a pair (its load, read and watch) run on them. A race ends the program with
# status 66; its report goes to a file of its own, as the tests keep the
# program's standard error, and any such file fails the pass too.
pair-tsan: test-deps
	@cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROMUX_TSAN=ON -DROMUX_WERROR=ON >/dev/null
	@$(call quiet-build,$(TSAN_BUILD),--target romux_e2e,tsan)
	@races=$(abspath $(TSAN_BUILD))/races; rm -rf $$races; mkdir -p $$races; status=0; \
	TSAN_OPTIONS="log_path=$$races/race exitcode=66" \
	  scripts/quiet_ctest.sh $(TSAN_BUILD) tsan "$(TALLY)" $(JOBS) '[Pp]air' || status=1; \
	for report in $$races/race*; do \
	  [ -f "$$report" ] || continue; echo "ThreadSanitizer: $$report"; cat "$$report"; status=1; \
	  if [ -n "$(TALLY)" ]; then echo "tsan 0 1 0" >>"$(TALLY)"; fi; \
	done; \
	exit $$status

fuzz: test-deps
	@if ls tests/fuzz/*.cpp >/dev/null 2>&1; then \
	  targets=$$(for f in tests/fuzz/*.cpp; do basename $$f .cpp; done); \
	  cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DROMUX_FUZZ=ON -DROMUX_TESTS_ONLY=ON >/dev/null || exit 1; \
	  $(call quiet-build,$(FUZZ_BUILD),--target $$targets,fuzz); \
	  passed=0; failed=0; \
	  for name in $$targets; do \
	    corpus=tests/fuzz/corpus/$$name; work=$(FUZZ_BUILD)/corpus-$$name; \
	    mkdir -p $$work; \
	    if [ -t 1 ]; then printf '\rfuzzing %s for %s s\033[K' $$name $(FUZZ_SECONDS); fi; \
	    if ./$(FUZZ_BUILD)/$$name -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=0 \
	        -artifact_prefix=$(FUZZ_BUILD)/ $$work $$corpus \
	        >$(FUZZ_BUILD)/$$name.log 2>&1; then \
	      passed=$$((passed + 1)); \
	    else \
	      if [ -t 1 ]; then printf '\r\033[K'; fi; \
	      echo "fuzz target $$name failed:"; tail -n 40 $(FUZZ_BUILD)/$$name.log; failed=$$((failed + 1)); \
	    fi; \
	  done; \
	  if [ -t 1 ]; then printf '\r\033[K'; fi; \
	  if [ -n "$(TALLY)" ]; then echo "fuzz $$passed $$failed 0 $(FUZZ_SECONDS)" $$targets >>"$(TALLY)"; \
	  else echo "$$passed passed, $$failed failed, 0 skipped"; fi; \
	  [ $$failed = 0 ]; \
	elif [ -n "$(TALLY)" ]; then echo "fuzz 0 0 0 $(FUZZ_SECONDS)" >>"$(TALLY)"; \
	fi

# A bench that fails (a peer tool missing, say) fails the target, after the rest ran.
bench: build-all
	@status=0; \
	for b in $(BUILD)/bench_*; do [ -x $$b ] || continue; echo "== $$b"; $$b || status=1; done; \
	for s in bench/*.sh; do [ -f $$s ] || continue; echo "== $$s"; BUILD=$(BUILD) bash $$s || status=1; done; \
	exit $$status

# Installs the programs exactly as built: romux checks its own file, so
# nothing may strip or rewrite it on the way.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files under /usr, then its contents and the
# library dependencies dpkg-shlibdeps found; when lintian is installed, any
# error or warning of it fails the target (the overrides carry their reasons
# in packaging/deb/lintian-overrides).
package: test-deps build
	cd $(BUILD) && cpack -G DEB
	@deb=$$(ls -t $(BUILD)/*.deb | head -n 1); \
	echo "== $$deb"; dpkg-deb -c $$deb; \
	echo "Depends: $$(dpkg-deb -f $$deb Depends)"; \
	dpkg-deb -f $$deb Depends | grep -q libc6 || { echo "package has no library dependencies"; exit 1; }; \
	if command -v lintian >/dev/null; then \
	  echo "== lintian $$deb"; \
	  lintian --fail-on error,warning $$deb || { echo "lintian: the package has errors or warnings"; exit 1; }; \
	else \
	  echo "lintian is not installed: the package was not checked (apt-get install lintian)"; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
