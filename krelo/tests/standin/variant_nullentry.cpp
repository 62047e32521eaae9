// A library under the client library's name whose entry gives no driver.
namespace {
int entryCalls = 0;
}

extern "C" void* sql_mysql_get_driver_instance() {
    ++entryCalls;
    return nullptr;
}

// How often the entry was called, for the tests.
extern "C" int standin_null_entry_calls() { return entryCalls; }
