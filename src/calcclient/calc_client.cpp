#include "calcclient/calc_client.h"

#include <dlfcn.h>

#include <system_error>

namespace quorv::calc {
namespace {

constexpr const char* kLibraryFileName = "libquorvcalc.so";

std::string LastDlError() {
  const char* reason = dlerror();
  return reason != nullptr ? std::string(reason) : std::string("unknown error");
}

}  // namespace

std::filesystem::path LibraryPathBeside(const std::filesystem::path& program_link) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink(program_link, error);
  if (error || !executable.has_parent_path()) return std::filesystem::path(kLibraryFileName);
  return executable.parent_path() / kLibraryFileName;
}

std::filesystem::path DefaultLibraryPath() { return LibraryPathBeside("/proc/self/exe"); }

CalcLibrary::CalcLibrary(std::filesystem::path file) : file_(std::move(file)) {}

CalcLibrary::~CalcLibrary() {
  if (handle_ == nullptr) return;
  // The library may stay mapped while another user holds it: leave no handler behind that
  // points into a host that is going away.
  if (message_handler_set_) {
    if (void* setter = dlsym(handle_, "quorvcalc_set_message_handler"); setter != nullptr) {
      reinterpret_cast<quorvcalc_set_message_handler_fn*>(setter)(nullptr, nullptr);
    }
  }
  dlclose(handle_);
}

void CalcLibrary::Load() {
  // Always hand dlopen a path with a folder, so a bare file name never starts a search of
  // the system's library folders.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file_, error);
  if (error) absolute = file_;
  dlerror();
  void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw CalcError("Cannot load the calculation library " + file_.string() + ": " + LastDlError());
  }
  handle_ = handle;
  try {
    InstallMessageHandler();
  } catch (const CalcError&) {
    // A library that cannot take the handler is not used at all.
    entries_.clear();
    handle_ = nullptr;
    dlclose(handle);
    throw;
  }
}

void* CalcLibrary::Resolve(const char* name) {
  const std::string wanted = name != nullptr ? name : "";
  for (const auto& [entry_name, address] : entries_) {
    if (entry_name == wanted) return address;
  }
  if (handle_ == nullptr) Load();
  dlerror();
  void* address = wanted.empty() ? nullptr : dlsym(handle_, wanted.c_str());
  if (address == nullptr) {
    throw CalcError("The calculation library " + file_.string() + " has no entry " + wanted);
  }
  entries_.emplace_back(wanted, address);
  return address;
}

void CalcLibrary::SetMessageHandler(QuorvcalcMessageHandler handler, void* user) {
  message_handler_ = handler;
  message_user_ = user;
  message_handler_set_ = true;
  if (handle_ != nullptr) InstallMessageHandler();
}

void CalcLibrary::InstallMessageHandler() {
  if (!message_handler_set_) return;
  QUORVCALC_ENTRY(*this, quorvcalc_set_message_handler)(message_handler_, message_user_);
}

#define QUORVCALC_EXPORT(method, ret, name, params, args) \
  ret CalcLibrary::method params { return QUORVCALC_ENTRY(*this, name) args; }
#include <quorvcalc_exports.def>

}  // namespace quorv::calc
