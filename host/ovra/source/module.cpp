#include <ovra/module.hpp>

#include <dlfcn.h>

namespace ovra {

std::string moduleDirectoryOf(const void* anchor) {
    Dl_info info{};
    if (!anchor || dladdr(anchor, &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ModuleHandle loadModuleRelative(const void* anchor, const std::string& fileName) {
    const std::string directory = moduleDirectoryOf(anchor);
    // Without a directory of its own the name would make dlopen search the
    // system paths; refuse instead.
    if (directory.empty() || fileName.empty() || fileName.find('/') != std::string::npos) return nullptr;
    return dlopen((directory + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle loadModule(const std::string& path) {
    if (path.empty()) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* getModuleSymbol(ModuleHandle module, const char* symbolName) {
    if (!module || !symbolName) return nullptr;
    return dlsym(module, symbolName);
}

} // namespace ovra
