# The two commands a newcomer needs: `make play` and `make test`. The door's measured
# cost, its many-node soak and its fuzzing: `make bench`, `make soak`, `make fuzz`.
# For a Raspberry Pi, `make test ARCH=arm64` and `make package ARCH=arm64` (or armhf)
# cross-build here and run the tests under qemu (tools/cross-build.sh).
BUILD ?= build
TEST_BUILD ?= $(BUILD)/test
PLAY_BUILD ?= $(BUILD)/release
GAME_DIR ?= $(BUILD)/game
JOBS ?= $(shell nproc)
BENCH_BUILD ?= $(BUILD)/bench
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
SOAK_NODES ?= 100
SOAK_MATCHES ?= 20
BENCH_ARGS ?=
SOAK_ARGS ?=
WINDOWS_BUILD ?= $(BUILD)/windows
WINDOWS_DEPS ?= $(BUILD)/windows-deps
WINDOWS_RELEASE ?= $(BUILD)/windows-release
UNSIGNED_CHAR_BUILD ?= $(BUILD)/unsigned-char
# ARCH counts only on the command line: other build systems leave an ARCH of their own in
# the environment.
ifneq ($(origin ARCH),command line)
ARCH :=
endif

CMAKE_TEST = cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAPPLON_SANITIZE=ON
CMAKE_BENCH = cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPPLON_BENCH=ON -DGRAPPLON_TESTS=OFF
CMAKE_FUZZ = CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPPLON_FUZZ=ON -DGRAPPLON_TESTS=OFF
CMAKE_WINDOWS = cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DGRAPPLON_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS))
CMAKE_PLAY = cmake -S . -B $(PLAY_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPPLON_TESTS=OFF

.PHONY: all deps build play test test-unsigned-char windows windows-zip package bench soak fuzz clean

all: build

# The Debian packages every target below needs (tools/install-deps.sh holds the list):
# installed when missing and run as root, else the command to install them is printed.
deps:
	@tools/install-deps.sh

build: deps
	@$(CMAKE_PLAY) >/dev/null
	@cmake --build $(PLAY_BUILD) -j $(JOBS)

# A local session in a prepared game directory under build/.
play: build
	@mkdir -p $(GAME_DIR)
	@cp screens/* $(GAME_DIR)/
	@cd $(GAME_DIR) && $(abspath $(PLAY_BUILD))/grapplon LOCAL

test: deps
ifeq ($(ARCH),)
	@$(CMAKE_TEST) >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
else
	@JOBS=$(JOBS) tools/cross-build.sh $(ARCH) test
endif

# The Windows door cross-built with mingw-w64 and its tests run under Wine (in a Wine
# prefix of the build's own). GoogleTest, libsodium and libvterm are built for mingw once,
# into $(WINDOWS_DEPS) (tools/windows-deps.sh). A Wine process that ends at once with
# status 1, having written nothing (a start that failed), is started once more by the
# build's wine-run; every other failure stands.
windows:
	@tools/install-deps.sh windows
	@JOBS=$(JOBS) tools/windows-deps.sh $(WINDOWS_DEPS)
	@$(CMAKE_WINDOWS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The Windows release zip (build/grapplon-VERSION-win64.zip): the door program, the
# screens, sample configurations and the guide as text, from a Release cross build.
windows-zip:
	@tools/install-deps.sh windows
	@JOBS=$(JOBS) tools/windows-deps.sh $(WINDOWS_DEPS)
	@cmake -S . -B $(WINDOWS_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPPLON_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DGRAPPLON_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS)) >/dev/null
	@cmake --build $(WINDOWS_RELEASE) -j $(JOBS) --target grapplon
	@tools/windows-zip.sh $(WINDOWS_RELEASE) $(BUILD)

# The same tests built with `char` unsigned, as it is on ARM: a byte above 127 read as a
# negative number on x86-64 and as a positive one on a Raspberry Pi shows up here.
test-unsigned-char: deps
	@cmake -S . -B $(UNSIGNED_CHAR_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAPPLON_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS=-funsigned-char >/dev/null
	@cmake --build $(UNSIGNED_CHAR_BUILD) -j $(JOBS)
	@cd $(UNSIGNED_CHAR_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# A Debian package built with CPack, checked by installing it into a scratch root (with
# ARCH=arm64 or armhf: the Raspberry Pi's, cross-built).
PACKAGE_BUILD ?= $(BUILD)/package
package: deps
ifneq ($(ARCH),)
	@JOBS=$(JOBS) tools/cross-build.sh $(ARCH) package
else
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPPLON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(PACKAGE_BUILD)/grapplon_*.deb
	@tools/check_package.sh $(PACKAGE_BUILD)
endif

# Every figure beside its target (Release build); the table goes to the terminal and
# to $(BENCH_BUILD)/results.json. Takes about five minutes (150 s of it the idle window).
bench: deps
	@$(CMAKE_BENCH) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target grapplon grapplon_bench
	@$(BENCH_BUILD)/bench/grapplon_bench --out $(abspath $(BENCH_BUILD))/results.json $(BENCH_ARGS)

# SOAK_NODES doors at once on one roster, SOAK_MATCHES matches each, then the fault runs.
soak: deps
	@$(CMAKE_BENCH) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target grapplon grapplon_soak
	@$(BENCH_BUILD)/bench/grapplon_soak --nodes $(SOAK_NODES) --matches $(SOAK_MATCHES) $(SOAK_ARGS)

# Every fuzz target under clang's libFuzzer for FUZZ_SECONDS each, all at once.
fuzz: deps
	@$(CMAKE_FUZZ) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@echo "fuzzing every target for $(FUZZ_SECONDS) s"
	@fuzz/run_fuzzers.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
