# Entry points for people and CI. Every target that builds first makes sure
# the Debian packages the build needs are present (installing them when run
# as root), so a fresh machine needs nothing but `make test` or `make run`.

# The Python package (python/) builds with Debian's python3 and pybind11; its
# tests, configured with every build, run pytest on pandas and a Dask
# LocalCluster, and a virtual environment installs it from the checkout.
PYTHON_PACKAGES := python3-dev python3-pybind11 python3-pandas python3-setuptools python3-venv \
                   python3-pytest python3-dask python3-distributed
DEB_PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
                libzip-dev libisal-dev nlohmann-json3-dev \
                $(PYTHON_PACKAGES)
# The fuzz targets need clang and its libFuzzer runtime as well.
FUZZ_PACKAGES := clang libclang-rt-dev
# The 32-bit (-m32) build needs the multilib compiler; GoogleTest is built
# from the sources libgtest-dev ships. Debian has no 32-bit libzip without
# multiarch, so that build leaves out the capture readers and the command.
M32_PACKAGES := g++-multilib
# Consumers of our output that the tests run: tshark reads our pcapng files
# (its question about capturing as non-root is answered with the default,
# no, by the non-interactive install), pandas loads the signal tables, and
# tmux gives the monitor a terminal to be driven in.
TEST_PACKAGES := tshark python3-pandas tmux
# The report's tests open it in headless Chromium, driven from Node (npm
# installs the pinned driver). Node and npm come from Debian unless the
# machine already has them from elsewhere.
BROWSER_PACKAGES := chromium $(if $(shell command -v npm 2>/dev/null),,nodejs npm)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run example test bench fuzz soak format clean python

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing Debian packages:$$missing (run as root, or install them)" >&2; exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The Python package in the build tree, build/release/python/lindec
# (PYTHONPATH=build/release/python imports it); `pip install
# --no-build-isolation .` installs it into a virtual environment.
python: build
	cmake --build --preset release -j $(JOBS) --target lindec_python

# The bundled example: a small body-electronics cluster and a capture of it,
# one line per frame.
run: build
	./build/release/lindec decode examples/body_cluster.vcd --ldf examples/body_cluster.ldf

# Re-renders the example capture from its frame script, and the decoded
# outputs the tests compare with (review them before committing): the frame
# view `make run` prints, and every record of the three layers.
example: build
	./build/release/lindec synth examples/body_cluster.lin -o examples/body_cluster.vcd
	./build/release/lindec decode examples/body_cluster.vcd --ldf examples/body_cluster.ldf \
	  --color never > examples/body_cluster.frames.expected.txt
	./build/release/lindec decode examples/body_cluster.vcd --ldf examples/body_cluster.ldf \
	  --view records --color never > examples/body_cluster.expected.txt

test: build
	$(MAKE) deps DEB_PACKAGES="$(DEB_PACKAGES) $(TEST_PACKAGES) $(BROWSER_PACKAGES)"
	cmake --preset release
	ctest --preset release -j $(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	$(MAKE) deps DEB_PACKAGES="$(DEB_PACKAGES) $(M32_PACKAGES)"
	cmake --preset m32
	cmake --build --preset m32 -j $(JOBS)
	ctest --preset m32 -j $(JOBS)

# Every benchmark program; bench/sigrok_decode.sh compares a 10^9-sample
# decode with unzip on its own (it renders a 20 MB session first).
bench: build
	for b in bench_layer1 bench_layer2 bench_layer3 bench_glitch_stage bench_tokenizer bench_ldf_load; do \
	  ./build/release/bench/$$b || exit 1; \
	done

# Each libFuzzer target for FUZZ_SECONDS (default 60), seeded from the real
# files in the repository; findings are written to build/fuzz/findings/.
FUZZ_SECONDS ?= 60
fuzz:
	$(MAKE) deps DEB_PACKAGES="$(DEB_PACKAGES) $(FUZZ_PACKAGES)"
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Random traffic from the synthesiser, decoded and checked against its
# script, on new seeds for SOAK_SECONDS (default 600). A failing seed is
# printed; `build/release/tests/property/lindec_soak --seed N` replays it.
SOAK_SECONDS ?= 600
soak: build
	./build/release/tests/property/lindec_soak --seconds $(SOAK_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
