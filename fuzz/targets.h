// The bodies of the fuzz targets, as plain functions over a byte string.
//
// The libFuzzer programs (fuzz/main.cpp) and the ordinary test that replays
// the regression and seed corpora (tests/archive/test_fuzz_replay.cpp) call
// the same functions, so an input that once crashed a target keeps being
// checked in every sanitizer build.
//
// A target returns 0. When a property it checks does not hold (the bytes of
// a round trip differ, a chunk plan points outside its file, ...) it calls
// the failure handler and returns -1; memory errors are for the sanitizers
// to catch.
#pragma once

#include <cstddef>
#include <cstdint>

// The archive reader over the bytes as a file, then the in-memory pass over
// every item that verifyArchive makes, the game's check of the archive for
// every game, and for small archives an extraction into a scratch folder
// that must not write anything outside it.
int fuzzArchive(const uint8_t *data, size_t size);

// importDdsTexture and its chunk plan over the bytes as a DDS file.
int fuzzDdsImport(const uint8_t *data, size_t size);

// The high-memory LZ4 compressor as the writer calls it: compress, decode
// with LZ4_decompress_safe and compare, then compress again into too small
// or just large enough destinations placed at the end of their allocation.
int fuzzLz4(const uint8_t *data, size_t size);

// The compressor proper in one caller-supplied 1 GiB state, reused for every
// input: its output must equal the writer's entry point byte for byte and
// decode to the input, whatever acceleration is asked for.
int fuzzLz4State(const uint8_t *data, size_t size);

// The readers of a game's text files over the same bytes: plugins.txt,
// the INI archive lists, a plugin's header record, the start of a .wav and
// an unpack manifest (whose accepted paths must stay inside the folder).
int fuzzGameText(const uint8_t *data, size_t size);

// Called with a short description when a checked property does not hold.
// The default prints it to stderr and aborts, which is what a fuzzer wants.
using FuzzFailureHandler = void (*)(const char *what);
void setFuzzFailureHandler(FuzzFailureHandler handler);

// Silences Qt's own warnings (qUncompress reports every damaged stream),
// which would otherwise flood a fuzzing run.
void quietQtMessages();

// The target of the given name ("archive", "dds", "lz4", "lz4_state", "gametext"), or
// null. The replay test and the fuzz programs share this table.
using FuzzTarget = int (*)(const uint8_t *data, size_t size);
FuzzTarget fuzzTargetByName(const char *name);

// Takes what the target of the given name keeps for the whole run (the
// lz4_state target's 1 GiB state, its pages brought in) before the first
// input, whose time would otherwise include it.
void prepareFuzzTarget(const char *name);
