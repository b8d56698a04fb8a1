# The commands a newcomer needs. Everything is built with CMake presets;
# these targets only string the presets together.

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps deps-run deps-test deps-bench deps-dist deps-fuzz deps-figure build test test-linux test-asan test-tsan test-windows test-fuzz fuzz bench run dist dist-windows dist-docs figure clean

all: build

# What each target needs, installed when missing (tools/install-deps says
# what and why); `make deps` installs what every target needs.
deps:
	@sh tools/install-deps test bench dist figure

deps-run deps-test deps-bench deps-dist deps-fuzz deps-figure:
	@sh tools/install-deps $(@:deps-%=%)

build: deps-run
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Every test: the optimised Linux build with warnings as errors, the same
# tests under ASan+UBSan, the concurrency tests under TSan, the Windows
# deliverables and their tests under Wine, then the fuzz harnesses on their
# corpora and a fixed number of seeded runs.
test: deps-test test-linux test-asan test-tsan test-windows test-fuzz

test-linux:
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci $(CTEST_FLAGS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan $(CTEST_FLAGS) -LE nosanitize

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan $(CTEST_FLAGS) -L concurrency

test-windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows $(CTEST_FLAGS)

test-fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz $(CTEST_FLAGS)

# Each fuzz harness for FUZZ_SECONDS (the Octave replay then runs what the
# gateway harness found); per harness the executions, edges, corpus size
# and any finding under build/fuzz/findings/ with the command replaying it.
FUZZ_SECONDS ?= 300
fuzz: deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	python3 tests/fuzz/run_fuzzers.py --build build/fuzz --seconds $(FUZZ_SECONDS)

bench: deps-bench
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target armkin_bench armpose_octave armvelmap_octave armik_core_octave armikpath_core_octave
	@# Both reports run; the target fails afterwards if either missed a target.
	@status=0; \
	python3 bench/report.py build/linux/bench/armkin_bench || status=1; \
	octave-cli --norc --quiet --eval "addpath('bench'); exit(~octave_bench('build/linux/octave/oct'))" || status=1; \
	exit $$status

# The functions called through mexrun on a sample pose (armik's compiled
# core, armik_core, at its T, with both outputs; armikpath's, armikpath_core,
# over 10 poses on a line from there, with the step into each), or, with
# CALL='armvelmap([0.1; 0.2; 0.3; 0.4; 0.5; 0.6])', any one call: the MEX
# file is the one the call names. Only the calls and their results show:
# the packages check, configure and build write to build/run.log, which is
# printed in full if any of them fails; what was installed, and why, shows.
# Only the host and the MEX files are built (RUN_TARGETS).
RUN_POSE := [0.1; -0.4; 0.3; 0.2; 0.5; -0.6]
# armpose(RUN_POSE) as mexrun prints it: the shortest decimals
# that read back to the same bits, so armik gets exactly that pose. mexrun
# makes one call of one MEX file; the test make_run_pose checks the two agree.
RUN_T := [0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1]
# A path of 10 poses on a line, 5 cm along -x from RUN_T: page k (k = 0 …
# 9) is RUN_T with T(1,4) - 0.05*k/9, the pages side by side as armikpath
# hands them to its core; the test make_run_pose checks it too.
RUN_PATH := [0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.46261503377467705 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.45705947821912146 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4515039226635659 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4459483671080104 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4403928115524548 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.43483725599689926 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4292817004413437 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.42372614488578814 0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4181705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347 -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844 -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1]
MEXRUN := build/linux/stand_in_host/mexrun
MEX_DIR := build/linux/mex
RUN_LOG := build/run.log
RUN_TARGETS := mexrun armpose armvelmap armik_core armikpath_core
export CALL

run:
	@mkdir -p build; \
	if [ ! -f build/linux/CMakeCache.txt ]; then echo "make run: first build of build/linux (log: $(RUN_LOG))"; fi; \
	if ! { sh tools/install-deps run && cmake --preset default && \
	       cmake --build --preset default -j $(JOBS) --target $(RUN_TARGETS); } >$(RUN_LOG) 2>&1; then \
	  cat $(RUN_LOG) >&2; echo "make run: the build failed; its output is above and in $(RUN_LOG)" >&2; exit 1; \
	fi; \
	grep '^install-deps: installing' $(RUN_LOG) || true
ifeq ($(strip $(CALL)),)
	@echo '>> armpose($(RUN_POSE))'
	@$(MEXRUN) $(MEX_DIR)/armpose.mexa64 'armpose($(RUN_POSE))'
	@echo '>> armvelmap($(RUN_POSE))'
	@$(MEXRUN) $(MEX_DIR)/armvelmap.mexa64 'armvelmap($(RUN_POSE))'
	@echo '>> [Q, err] = armik(T)    % T = armpose($(RUN_POSE)), through armik'"'"'s core'
	@$(MEXRUN) --outputs 2 $(MEX_DIR)/armik_core.mexa64 '[Q, err] = armik_core($(RUN_T))'
	@echo '>> [Q, err, step] = armikpath(T, q)    % 10 poses on a line, 5 cm along -x from T, through armikpath'"'"'s core'
	@$(MEXRUN) --outputs 3 $(MEX_DIR)/armikpath_core.mexa64 '[Q, err, step] = armikpath_core($(RUN_PATH), 10, $(RUN_POSE))'
else
	@name=$$(printf '%s\n' "$$CALL" | sed -n 's/^[[:space:]]*\([A-Za-z][A-Za-z0-9_]*\).*/\1/p'); \
	if [ -z "$$name" ]; then echo "make run: CALL must start with a function name, e.g. armpose(...)" >&2; exit 64; fi; \
	printf '>> %s\n' "$$CALL"; \
	$(MEXRUN) "$(MEX_DIR)/$$name.mexa64" "$$CALL"
endif

# dist/ afresh, one folder per edition: the Linux deliverables in
# dist/matlab/ (the compiled cores of armik and armframes in its private/), the Linux stand-in
# host (mexrun beside libmex and libMatlabDataArray, found through $ORIGIN)
# in dist/host/; then the Windows ones (dist-windows); then the help files,
# README, checksums and the archive (dist-docs); then the GNU Octave package
# in dist/octave/, armkin-<version>.tar.gz with a short README beside it.
dist: deps-dist
	rm -rf dist
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target mexrun armpose armvelmap armik_core armframes_core armikpath_core octave_package
	cmake --install build/linux --component dist --prefix dist
	$(MAKE) --no-print-directory dist-windows
	$(MAKE) --no-print-directory dist-docs
	sh build/linux/octave/pack-octave.sh dist/octave

# The Windows deliverables in dist/matlab/, the Windows stand-in host
# (mexrun.exe beside libmex.dll and libMatlabDataArray.dll) in
# dist/host-win64/.
dist-windows: deps-dist
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target mexrun armpose armvelmap armik_core armframes_core armikpath_core
	cmake --install build/windows --component dist --prefix dist

# The picture of the arm, docs/arm.png: armplot in octave-cli, headless,
# over the oct-files built here.
figure: deps-figure
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target arm_figure

# The MATLAB user's folder, once dist/matlab/ holds both platforms' MEX
# files: adds the help files, the M front ends (armik, armframes), armplot,
# Contents.m, README.md and the picture, then writes dist/matlab/SHA256SUMS and
# dist/matlab/armkin-<version>.zip.
dist-docs:
	cmake --preset default
	sh build/linux/matlab/pack-dist.sh dist

clean:
	rm -rf build dist
