// A library under the client library's name that lacks its entry.
extern "C" int standin_variant_without_entry() { return 0; }
