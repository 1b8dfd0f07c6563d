# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - install what is missing, build the release program, start it
# make test  - install what is missing, build, run every test
# make bench - build and run the benchmarks
# make format - apply the code style to every C++ file

BUILD_DIR ?= build
RELEASE_DIR ?= build-release
JOBS ?= $(shell nproc)

.PHONY: all deps build release run test bench asan format clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF -DKELVORA_BENCH=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target kelvora

# Capturing needs raw-socket rights; a relink drops them, so they are checked
# at every start. A normal user is asked through sudo, as the deps step does.
CAPS := cap_net_admin,cap_net_raw+eip
run: release
	@bin=$(RELEASE_DIR)/kelvora; \
	if ! getcap $$bin 2>/dev/null | grep -q cap_net_raw; then \
	  if [ "$$(id -u)" -eq 0 ]; then setcap $(CAPS) $$bin; \
	  elif command -v sudo >/dev/null 2>&1; then sudo setcap $(CAPS) $$bin; \
	  else false; fi || echo "make run: no capture rights for $$bin; adapters will not open" >&2; \
	fi
	./$(RELEASE_DIR)/kelvora

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# bench_* also matches the code generator's bench_*_autogen folders.
bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF -DKELVORA_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for b in $(RELEASE_DIR)/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b" || exit 1; \
	done

# Fontconfig under Qt keeps caches to the end of the process, which the leak
# checker would count against every test that draws text.
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON -DKELVORA_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

# The style is in .clang-format; every tracked C++ file follows it.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) build-asan
