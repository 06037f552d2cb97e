# Entry points: each installs missing packages, configures and builds what it needs.
BUILD      ?= build/release
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
APPDIR     ?=
# make demo SCENARIO=tohoku2011: the scenario soriva-sim plays (a name in tools/sim/scenarios, or a file)
SCENARIO   ?= $(or $(SORIVA_DEMO_SCENARIO),miyagi)

.PHONY: all deps build test run demo asan tsan bench fuzz fuzz-configure fuzz-gif fuzz-gif-analyze fuzz-parsers fuzz-board fuzz-volcano fuzz-twitter soak datagen clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: build
	$(BUILD)/src/app/soriva $(if $(APPDIR),--appdir $(APPDIR))

demo: build
	SORIVA_DEMO_SCENARIO='$(SCENARIO)' scripts/demo $(BUILD)

# The same tests under AddressSanitizer + UndefinedBehaviorSanitizer, and under ThreadSanitizer.
asan: deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSORIVA_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) --timeout 600

tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSORIVA_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSORIVA_BENCH=ON -DSORIVA_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/bench_*; do $$b; done

# Fuzzing (clang + libFuzzer; not in CI). `make fuzz` runs every target of FUZZ_TARGETS in turn,
# FUZZ_SECONDS each, and fails when one of them found something; each target also runs alone.
# A new target: a make target named fuzz-<name> that calls fuzz-configure's build, and its name here.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fuzz-gif fuzz-gif-analyze fuzz-parsers fuzz-board fuzz-volcano fuzz-twitter
fuzz:
	@failed=""; for t in $(FUZZ_TARGETS); do $(MAKE) --no-print-directory $$t FUZZ_SECONDS=$(FUZZ_SECONDS) || failed="$$failed $$t"; done; \
	  if [ -n "$$failed" ]; then echo "fuzz: findings or errors in:$$failed"; exit 1; fi; echo "fuzz: $(FUZZ_TARGETS): no finding"

fuzz-configure:
	@scripts/install-deps fuzz
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSORIVA_FUZZ=ON -DSORIVA_TESTS=OFF

# Differential fuzzing of the monitor GIF decoder against giflib. Seeds: the GIF fixtures, the real
# monitor images and fuzz/seeds/ (small GIFs with a transparent index, two control blocks, an
# interlaced frame with its own table, a frame inside a larger screen). Findings land in
# build/fuzz/findings/.
fuzz-gif: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target gif_differential
	mkdir -p build/fuzz/corpus/gif build/fuzz/findings
	cp -n tests/fixtures/*.gif fuzz/seeds/*.gif $(wildcard $(DATA)/monitor-samples/*.gif) build/fuzz/corpus/gif/
	build/fuzz/fuzz/gif_differential build/fuzz/corpus/gif -dict=fuzz/gif.dict -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=16 -artifact_prefix=build/fuzz/findings/ -print_final_stats=1

# The GIF block analyser on any bytes: no read outside the data, and a file decoded to its end is
# written the same on a second pass. Seeds: the GIF fixtures, the real monitor images and
# fuzz/seeds/. Findings land in build/fuzz/findings-gif-analyze/.
fuzz-gif-analyze: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target gif_analyze_fuzz
	mkdir -p build/fuzz/corpus/gif-analyze build/fuzz/findings-gif-analyze
	cp -n tests/fixtures/*.gif fuzz/seeds/*.gif $(wildcard $(DATA)/monitor-samples/*.gif) build/fuzz/corpus/gif-analyze/
	build/fuzz/fuzz/gif_analyze_fuzz build/fuzz/corpus/gif-analyze -dict=fuzz/gif.dict -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 -artifact_prefix=build/fuzz/findings-gif-analyze/ -print_final_stats=1

# The network and settings parsers: the warning document, both relays, the history pages and JMA's
# lists, the INI text, the NTP reply. A seed's first byte picks the parser. fuzz/seeds/parsers holds
# pages as soriva-sim serves them (the Hi-net and AQUA pages decoded from EUC-JP).
PARSER_SEEDS = 0:$(DATA)/feed-samples/kmoni-eew-*.json 1:tools/sim/fixtures/relays/p2p-*.json \
  2:tools/sim/fixtures/relays/wolfx-*.json 3:fuzz/seeds/parsers/hinet.html 4:fuzz/seeds/parsers/aqua.html \
  5:$(DATA)/feed-samples/jma-index-rows-en.txt 5:fuzz/seeds/parsers/jma-index.html 5:fuzz/seeds/parsers/hinet.html \
  6:$(DATA)/feed-samples/jma-detail-text-20180915.txt 7:fuzz/seeds/parsers/jma-list.json 8:fuzz/seeds/parsers/jma-quake.json
fuzz-parsers: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target feed_parsers_fuzz
	mkdir -p build/fuzz/corpus/parsers build/fuzz/findings-parsers
	for seed in $(PARSER_SEEDS); do for f in $${seed#*:}; do [ -f "$$f" ] || continue; \
	  { printf "\\$$(printf %03o $${seed%%:*})"; cat "$$f"; } > build/fuzz/corpus/parsers/$${seed%%:*}-$$(basename "$$f"); done; done
	printf '\011[Basic]\r\nTimeOffset=120\r\n' > build/fuzz/corpus/parsers/9-ini
	{ printf '\012\044\002\000\354'; head -c 44 /dev/zero; } > build/fuzz/corpus/parsers/10-ntp
	build/fuzz/fuzz/feed_parsers_fuzz build/fuzz/corpus/parsers -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	  -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings-parsers/ -print_final_stats=1

# The X client's answer parsers: token answers, post and upload
# answers, OAuth headers and form texts. Seeds: fuzz/seeds/twitter/. Findings land in
# build/fuzz/findings-twitter/.
fuzz-twitter: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target twitter_fuzz
	mkdir -p build/fuzz/corpus/twitter build/fuzz/findings-twitter
	cp -n fuzz/seeds/twitter/* build/fuzz/corpus/twitter/
	build/fuzz/fuzz/twitter_fuzz build/fuzz/corpus/twitter -max_total_time=$(FUZZ_SECONDS) -max_len=16384 \
	  -timeout=10 -rss_limit_mb=1024 -artifact_prefix=build/fuzz/findings-twitter/ -print_final_stats=1

# The board parsers: the board menu, subject.txt, .dat and raw-mode
# lines, entities and tags, the confirmation form, the Shift-JIS round trip. Seeds: fuzz/seeds/board/
# (a seed's first byte picks the parser). Findings land in build/fuzz/findings-board/.
fuzz-board: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target board_fuzz
	mkdir -p build/fuzz/corpus/board build/fuzz/findings-board
	cp -n fuzz/seeds/board/* build/fuzz/corpus/board/
	build/fuzz/fuzz/board_fuzz build/fuzz/corpus/board -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	  -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings-board/ -print_final_stats=1

# The volcano camera page readers: the camera list, a camera's
# picture list and the file-name checks, on the former and current page shapes in fuzz/seeds/volcano/.
# A seed's first byte picks the reader. Findings land in build/fuzz/findings-volcano/.
VOLCANO_SEEDS = 0:fuzz/seeds/volcano/list-*.html 1:fuzz/seeds/volcano/camera-*.html 2:fuzz/seeds/volcano/name-*.txt
fuzz-volcano: fuzz-configure
	cmake --build build/fuzz -j $(JOBS) --target volcano_fuzz
	mkdir -p build/fuzz/corpus/volcano build/fuzz/findings-volcano
	for seed in $(VOLCANO_SEEDS); do for f in $${seed#*:}; do [ -f "$$f" ] || continue; \
	  { printf "\\$$(printf %03o $${seed%%:*})"; cat "$$f"; } > build/fuzz/corpus/volcano/$${seed%%:*}-$$(basename "$$f"); done; done
	build/fuzz/fuzz/volcano_fuzz build/fuzz/corpus/volcano -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	  -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings-volcano/ -print_final_stats=1

# The fault soak: the whole program against soriva-sim (the 2011 warning scenario with shaking)
# while every fault switch is thrown in turn; SOAK_SECONDS sets the length. The run's folder
# (logs, request log, heartbeat) is build/soak.
SOAK_SECONDS ?= 600
soak: build
	$(BUILD)/tools/soak/soriva-soak --seconds $(SOAK_SECONDS) --out build/soak

# Rebuilds the embedded tables from the public data sets (see resources/README.md).
DATA ?= ../shared/data
datagen: deps
	cmake -S . -B build/datagen $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSORIVA_DATAGEN=ON -DSORIVA_TESTS=OFF
	cmake --build build/datagen -j $(JOBS) --target datagen
	build/datagen/tools/datagen/datagen $(DATA) resources

clean:
	rm -rf build
