# Entry points: `make` builds everything into dist/, `make demo` packages the example
# application and runs it under Wine with a real runtime when one is cached, `make test` runs
# every test layer. Each first installs what is missing.
SHELL := /bin/bash
PYTHON := /usr/bin/python3
FUZZ_SECONDS ?= 10
FUZZ_TARGETS := fuzz_pe_image fuzz_packager fuzz_config fuzz_icon fuzz_bitmap fuzz_settings fuzz_split_arguments \
                fuzz_archive fuzz_percent fuzz_java_options fuzz_release_version fuzz_jar_manifest fuzz_manifest \
                fuzz_render fuzz_version fuzz_inspect fuzz_runtime_image fuzz_forwarded_start
# The launcher templates join the corpora of the targets that read whole executables (too big for seeds).
FUZZ_TEMPLATE_TARGETS := fuzz_pe_image fuzz_packager fuzz_inspect
FUZZ_JOBS ?= 1
# Warnings are errors in what the tests run on (and so in CI, which runs `make test`); other
# targets keep what the build folder was configured with (`make KORVANE_WERROR=OFF` to clear it).
test test-native test-fuzz test-wine: KORVANE_WERROR = ON

.PHONY: all setup build host win64 win32 cross linux-x64 linux-arm64 macos-x64 macos-arm64 release maven-plugin test-maven dist demo test test-native test-fuzz test-wine test-slow fuzz-long bench bench-trace bench-archives bench-realjvm bench-output clean bench-cds bench-runtime

all: dist

setup:
	@./scripts/setup.sh

host win64 win32: setup
	@cmake --preset $@ $(if $(KORVANE_WERROR),-DKORVANE_WERROR=$(KORVANE_WERROR)) > build-$@.log 2>&1 || { cat build-$@.log; exit 1; }
	@rm -f build-$@.log
	cmake --build --preset $@

build: host win64 win32

# korvane-pack for every build machine (the packaging tool only; tests run in the host build).
# Without Zig (setup.sh could not install it) the macOS builds are left out, and their tests skip.
# Whether Zig is there is asked when `cross` runs, after setup: a first run installs it.
ZIG := $(HOME)/.cache/korvane/zig/zig
linux-x64 linux-arm64 macos-x64 macos-arm64: setup
	@cmake --preset $@ > build-$@.log 2>&1 || { cat build-$@.log; exit 1; }
	@rm -f build-$@.log
	cmake --build --preset $@

cross: linux-x64 linux-arm64
	@if [ -x "$(ZIG)" ]; then $(MAKE) --no-print-directory macos-x64 macos-arm64; \
	 else echo "cross: no Zig at $(ZIG): korvane-pack for macOS is not built"; fi

# korvane-maven-plugin, carrying korvane-pack for every build machine, into the local Maven repository.
maven-plugin: dist cross
	mvn -B -q -f maven-plugin/pom.xml install

# One archive per build platform plus SHA256SUMS in dist/release/.
release: dist cross
	$(PYTHON) scripts/release.py --out dist/release

dist: build
	mkdir -p dist/templates
	cp build/host/pack/korvane-pack dist/korvane-pack
	cp build/win64/pack/korvane-pack.exe dist/korvane-pack.exe
	cp build/win64/launcher/korvane-launcher.exe dist/templates/launcher-x64.exe
	cp build/win32/launcher/korvane-launcher.exe dist/templates/launcher-x86.exe
	cp build/win64/launcher/korvane-launcher-console.exe dist/templates/launcher-x64-console.exe
	cp build/win32/launcher/korvane-launcher-console.exe dist/templates/launcher-x86-console.exe

build/examples/hello/hello.jar: $(shell find examples/hello/src -name '*.java') | setup
	rm -rf build/examples/hello && mkdir -p build/examples/hello/classes
	javac --release 8 -nowarn -d build/examples/hello/classes $^
	jar --create --file $@ -C build/examples/hello/classes .

demo: dist build/examples/hello/hello.jar
	dist/korvane-pack build examples/hello/hello.toml -o dist/hello.exe --arch x64
	dist/korvane-pack build examples/hello/hello.toml -o dist/hello-x86.exe --arch x86
	dist/korvane-pack inspect dist/hello.exe
	dist/korvane-pack inspect dist/hello-x86.exe
	$(PYTHON) scripts/run-demo.py

test: test-native test-fuzz test-wine

test-native: dist
	ctest --preset host

test-fuzz: dist
	@for t in $(FUZZ_TARGETS); do \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  mkdir -p build/fuzz-corpus/$$t; \
	  case " $(FUZZ_TEMPLATE_TARGETS) " in *" $$t "*) cp dist/templates/launcher-*.exe build/fuzz-corpus/$$t/;; esac; \
	  build/host/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 build/fuzz-corpus/$$t fuzz/seeds/$$t 2> build/fuzz-$$t.log \
	    || { tail -40 build/fuzz-$$t.log; exit 1; }; \
	done

test-maven: dist cross build/examples/hello/hello.jar
	$(PYTHON) -m pytest -c tests/e2e/pytest.ini tests/e2e/pack/test_maven.py tests/e2e/pack/test_build_machines.py

# Each target until 10 million executions or 30 minutes; one line per target on stdout and in
# build/fuzz-long.txt. `make fuzz-long FUZZ_TARGETS="fuzz_config fuzz_icon" FUZZ_JOBS=2`.
fuzz-long: dist
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz-corpus/$$t; \
	  case " $(FUZZ_TEMPLATE_TARGETS) " in *" $$t "*) cp dist/templates/launcher-*.exe build/fuzz-corpus/$$t/;; esac; \
	done
	$(PYTHON) scripts/fuzz-long.py --jobs $(FUZZ_JOBS) --report build/fuzz-long.txt $(FUZZ_TARGETS)

# The Java applications the end-to-end tests run on real runtimes (--release 8: every runtime runs them).
E2E_APPS := build/e2e-apps/apps.jar
$(E2E_APPS): $(shell find tests/e2e/apps -name '*.java') | setup
	rm -rf build/e2e-apps && mkdir -p build/e2e-apps/classes
	javac --release 8 -nowarn -d build/e2e-apps/classes $^
	jar --create --file $@ -C build/e2e-apps/classes .

test-wine: dist cross build/examples/hello/hello.jar $(E2E_APPS)
	$(PYTHON) -m pytest -c tests/e2e/pytest.ini tests/e2e -m "not slow"

# The long runs (100 MB output floods, 50 service cycles, 200 MB archives): not part of `make test`.
test-slow: dist $(E2E_APPS)
	$(PYTHON) -m pytest -c tests/e2e/pytest.ini tests/e2e -m slow

clean:
	rm -rf build dist

bench: dist build/examples/hello/hello.jar
	$(PYTHON) bench/startup.py
	$(PYTHON) bench/realjvm.py

# What KORVANE_TRACE costs, off and on; BASELINE=<a launcher template> adds a build to compare with.
bench-trace: dist
	$(PYTHON) bench/trace.py $(if $(BASELINE),--baseline $(BASELINE))

bench-archives: dist
	$(PYTHON) bench/archives.py

bench-realjvm: dist build/examples/hello/hello.jar
	$(PYTHON) bench/realjvm.py

bench-output: dist $(E2E_APPS)
	$(PYTHON) bench/output.py

bench-cds: dist $(E2E_APPS)
	$(PYTHON) bench/cds.py

# A launcher carrying Java 21 against the same runtime beside it; BASELINE=<a launcher template> adds its size.
bench-runtime: dist build/examples/hello/hello.jar
	$(PYTHON) bench/carried_runtime.py $(if $(BASELINE),--baseline $(BASELINE))
