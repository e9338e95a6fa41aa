# Set-up, build, run and test in one place. Every target installs missing
# Debian packages first, so a fresh Debian 12 machine needs nothing else.
BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
FUZZ_DIR    ?= build-fuzz
TSAN_DIR    ?= build-tsan
TSAN_QT_DIR ?= build-tsan-qt
RUN_DIR     ?= run
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test test-main test-asan test-tsan test-fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds and starts the program; its database, spectrum files and settings go to $(RUN_DIR)/.
run: build
	@mkdir -p $(RUN_DIR)
	@if [ -x $(BUILD_DIR)/app/sondrex-depot ]; then \
	  cd $(RUN_DIR) && ../$(BUILD_DIR)/app/sondrex-depot; \
	else echo "The program is not built yet: built what exists."; fi

# Every test: the whole build, the link library under ASan+UBSan, its connection
# and transaction tests (against the fake instrument's hostile replies) and the
# device file transfer sequences under ThreadSanitizer, and a short fuzzing run.
test: test-main test-asan test-tsan test-fuzz

test-main: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONDREX_WITH_QT=OFF -DSONDREX_SANITIZE=ON -DSONDREX_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONDREX_WITH_QT=OFF -DSONDREX_TSAN=ON -DSONDREX_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tst_devlink_core tst_devlink_tcp tst_devlink_connstr devlink_device_test
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS) -R '^(tst_devlink_(core|tcp|connstr)|devlink_device_test)$$'
	cmake -S . -B $(TSAN_QT_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONDREX_TSAN=ON -DSONDREX_BENCH=OFF
	cmake --build $(TSAN_QT_DIR) -j $(JOBS) --target tst_device_transfer
	cd $(TSAN_QT_DIR) && ctest --output-on-failure -R '^tst_device_transfer_threads$$'

test-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREX_WITH_QT=OFF -DSONDREX_FUZZ=ON -DSONDREX_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(TSAN_QT_DIR) $(FUZZ_DIR)
