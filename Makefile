# Builds the optimised engine (link-time and profile-guided optimisation, as the release preset)
# through CMake and copies it to EXE, the way engine-testing frameworks and users build engines:
#
#   make                          ./quorvane
#   make EXE=name CXX=g++-12      the program as "name", compiled with g++-12
#   make -j N                     N compiles at once (without -j: one per processor)
#   make install PREFIX=/usr/local [DESTDIR=...]
#   make clean
#
# Each compiler gets a build directory of its own (build/make-<compiler>), configured with the
# Unix Makefiles generator and without the tests, so CMake and the compiler are all it needs.
# scripts/test.sh builds and tests the release preset instead.

EXE ?= quorvane
CMAKE ?= cmake
PREFIX ?= /usr/local
BUILD_DIR ?= build/make-$(notdir $(CXX))
JOBS := $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all engine install clean

all: engine

# CMake follows the sources' dependencies itself, so the engine is always handed to it. A
# parent make's -j reaches the generated makefiles through its job server ("+"); without one,
# every processor is used.
engine:
	@command -v $(CMAKE) >/dev/null || { echo "make: the build needs CMake 3.20 or later (apt-get install cmake)" >&2; exit 1; }
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(CMAKE) -S . -B $(BUILD_DIR) -G "Unix Makefiles" \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(CXX)" -DQUORVANE_TESTS=OFF
	+$(CMAKE) --build $(BUILD_DIR) --target quorvane $(if $(filter -j%,$(MAKEFLAGS)),,--parallel $(JOBS))
	@mkdir -p "$(dir $(EXE))"
	cp $(BUILD_DIR)/quorvane "$(EXE)"

install: engine
	$(CMAKE) --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR)
	rm -f "$(EXE)"
