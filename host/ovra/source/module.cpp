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

ModuleHandle loadModule(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return nullptr;
    }
    ModuleHandle module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        // dlerror() is per thread and names the last failure of this thread: this one.
        const char* reason = dlerror();
        std::string text = reason ? reason : "unknown reason";
        // The loader mostly starts with the path, which the caller names already.
        const std::string prefix = path + ": ";
        if (text.starts_with(prefix)) text.erase(0, prefix.size());
        *error = text;
    }
    return module;
}

void* getModuleSymbol(ModuleHandle module, const char* symbolName) {
    if (!module || !symbolName) return nullptr;
    return dlsym(module, symbolName);
}

} // namespace ovra
