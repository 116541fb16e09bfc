// What the reader fuzz targets share: their entry points (fuzz_main.cpp picks
// one), a private folder under $TMPDIR for the files the readers read and
// write, quiet report slots, the engine for the readers that need managers,
// and the way a target reports a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class QTV_BaseClassA;
class QTV_Engine;
class QTV_IOManager;

using FuzzTarget = int (*)(const uint8_t* data, size_t size);

// The targets, one per reader, are declared from the build's list of
// targets (fuzz_main.cpp); each reads the input with one reader and checks
// what it read.

namespace fuzz {

// A folder of this process's own under $TMPDIR (or /tmp), ending in '/'.
// Readers that write files are pointed below it and nowhere else.
const std::string& Folder();
// Writes the bytes to Folder() + name; answers the path ("" when it failed).
std::string WriteFile(const std::string& name, const uint8_t* data, size_t size);
// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// The text without its "ID" key lines: every object numbers itself anew, so
// two writings of equal objects differ only there.
std::string WithoutIds(const std::string& text);
// Removes every entry of a folder below Folder() (not the folder itself).
void EmptyFolder(const std::string& folder);

// Reads the top-level lines of the file at `path`, handing each keyed line to
// `block` (the file positioned after it); a block `block` does not take
// (answers false) is passed over. False when a reader raised an error.
bool ReadTopLevelBlocks(const std::string& path,
                        const std::function<bool(FILE* file, const char* key, const char* value)>& block);

// Reads the file at `path` into the object's own text block; false when the
// reader raised an error (its answer to damaged input).
bool ReadObject(QTV_BaseClassA* object, const std::string& path);
// Writes Folder() + name with `save` and answers the path. An error `save`
// raises is a finding ("writing the <what> that was read raised: ..."), and so
// is a block depth it leaves changed.
std::string WriteWith(const char* name, const char* what, const std::function<void(FILE* file)>& save);
// WriteWith for an object that writes its own block.
std::string WriteObject(QTV_BaseClassA* object, const char* name, const char* what);

// Line reports, boxes and file-layer log lines go nowhere, errors are raised
// as exceptions (the readers' answer to damaged input), and paging files are
// made below Folder().
void Quiet();

// The engine with the model's and the tools' managers, created on first use
// with its settings folder below Folder().
QTV_Engine* Engine();
// Engine() with the render, undo and input/output libraries registered too,
// as the program registers them; answers the input/output manager (a finding
// when there is none).
QTV_IOManager* IOEngine();

// Whether TERNVALE_FUZZ_STRICT is set: the checks that compare what was read
// with what is read back after writing, which also flag data the program
// drops on purpose when a file asks for it, run only then.
bool Strict();

// Whether the finding's text holds one of the texts listed, separated by '|',
// in TERNVALE_FUZZ_KNOWN: a known fault that awaits its fix, which a longer
// run passes over to look for others.
bool Known(const std::string& text);

// Frees what the last input left: deferred deletions and queued events.
void Reclaim();

// A broken promise of a reader: printed and the process aborted, so that
// libFuzzer keeps the input. A Known one is thrown as KnownFault instead,
// which ends the input quietly (the next input starts from a clean state).
struct KnownFault {};
[[noreturn]] void Finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz
