#pragma once

#include <quorvcalc.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The export NAME of a CalcLibrary as a pointer of its function type NAME_fn from
// quorvcalc.h, so the name looked up and the type it is called through cannot drift apart:
//   QUORVCALC_ENTRY(library, MYFUNC_ATAN2)(y, x)
// Every export of the library's list (quorvcalc_exports.def) is served this way, whether or
// not its name has an underscore after MYFUNC (MYFUNCSPLITTORGB).
#define QUORVCALC_ENTRY(library, NAME) ((library).template Entry<NAME##_fn>(#NAME))

namespace quorv::calc {

// A failure to bind the calculation library: the message names the library file and, for a
// missing entry, the entry.
class CalcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// libquorvcalc.so in the folder of the program the symbolic link `program_link` points at. When
// the link cannot be read, the bare file name, which stands for the library in the working
// folder: start-up goes on, and the first call of an entry reports whether it can be loaded.
std::filesystem::path LibraryPathBeside(const std::filesystem::path& program_link);

// libquorvcalc.so in the folder of the running executable (see LibraryPathBeside). Never throws.
std::filesystem::path DefaultLibraryPath();

// The calculation library, bound at run time. Nothing is loaded on construction: the file is
// opened on the first call of any entry, and each entry is looked up by its exported name on
// its own first call and then kept. Not copyable; unloads the library when destroyed.
class CalcLibrary {
 public:
  explicit CalcLibrary(std::filesystem::path file = DefaultLibraryPath());
  ~CalcLibrary();
  CalcLibrary(const CalcLibrary&) = delete;
  CalcLibrary& operator=(const CalcLibrary&) = delete;

  // The entry `name` as a pointer of the export's function type (`<NAME>_fn` from
  // quorvcalc.h), loading the library first if needed. Throws CalcError when the library
  // cannot be loaded ("Cannot load the calculation library <path>: <reason>") or has no such
  // entry ("The calculation library <path> has no entry <NAME>"). Callers use
  // QUORVCALC_ENTRY, which pairs the name with its type.
  template <typename Fn>
  Fn* Entry(const char* name) {
    return reinterpret_cast<Fn*>(Resolve(name));
  }

  // Sets the handler for the library's messages; it is installed through
  // quorvcalc_set_message_handler at once if the library is loaded, else right after loading.
  void SetMessageHandler(QuorvcalcMessageHandler handler, void* user);

  const std::filesystem::path& File() const { return file_; }
  bool IsLoaded() const { return handle_ != nullptr; }
  // Number of entries looked up so far (each name is looked up once).
  std::size_t ResolvedEntries() const { return entries_.size(); }

  // One member function for each export of the library's table (quorvcalc_exports.def, which
  // documents them), named by its entry there: each calls the export NAME through
  // QUORVCALC_ENTRY with the export's own parameters and result.
#define QUORVCALC_EXPORT(method, ret, name, params, args) ret method params;
#include <quorvcalc_exports.def>

 private:
  void* Resolve(const char* name);
  void Load();
  void InstallMessageHandler();

  std::filesystem::path file_;
  void* handle_ = nullptr;
  std::vector<std::pair<std::string, void*>> entries_;
  QuorvcalcMessageHandler message_handler_ = nullptr;
  void* message_user_ = nullptr;
  bool message_handler_set_ = false;
};

}  // namespace quorv::calc
