# The two commands a newcomer needs: `make play` and `make test`.
BUILD ?= build
TEST_BUILD ?= $(BUILD)/test
PLAY_BUILD ?= $(BUILD)/release
GAME_DIR ?= $(BUILD)/game
JOBS ?= $(shell nproc)

CMAKE_TEST = cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAPPLON_SANITIZE=ON
CMAKE_PLAY = cmake -S . -B $(PLAY_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPPLON_TESTS=OFF

.PHONY: all build play test package clean

all: build

build:
	@$(CMAKE_PLAY) >/dev/null
	@cmake --build $(PLAY_BUILD) -j $(JOBS)

# A local session in a prepared game directory under build/.
play: build
	@mkdir -p $(GAME_DIR)
	@cp -n screens/* $(GAME_DIR)/ 2>/dev/null || true
	@cd $(GAME_DIR) && $(abspath $(PLAY_BUILD))/grapplon LOCAL

test:
	@$(CMAKE_TEST) >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# A Debian package built with CPack, checked by installing it into a scratch root.
PACKAGE_BUILD ?= $(BUILD)/package
package:
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPPLON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(PACKAGE_BUILD)/grapplon_*.deb
	@tools/check_package.sh $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD)
