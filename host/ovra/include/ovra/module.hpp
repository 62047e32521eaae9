#pragma once

#include <ovra/config.hpp>

#include <string>

namespace ovra {

using ModuleHandle = void*;

// Loads `fileName` from the directory of the library that contains `anchor`
// (no other directory is searched), with the default load mode. An empty
// handle reports failure; nothing is thrown.
OVRA_PUBLIC ModuleHandle loadModuleRelative(const void* anchor, const std::string& fileName);
// Loads a library by path; empty handle on failure, and then `error` (if
// given) holds the system loader's reason.
OVRA_PUBLIC ModuleHandle loadModule(const std::string& path, std::string* error = nullptr);
// The address of an exported symbol, or null.
OVRA_PUBLIC void* getModuleSymbol(ModuleHandle module, const char* symbolName);
// The directory (with a trailing slash) of the library that contains `anchor`; empty when unknown.
OVRA_PUBLIC std::string moduleDirectoryOf(const void* anchor);

} // namespace ovra
