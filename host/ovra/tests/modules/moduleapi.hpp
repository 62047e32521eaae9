#pragma once

// What the test modules export, shared by the modules and the tests that load them.

#include <ovra/any.hpp>
#include <ovra/lang.hpp>

#define OVRA_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace ovra_test {

// A struct type that the thrower module and the tests each register on their own.
struct ModuleProbe {
    OVRA_STRUCT_TYPE("test", ModuleProbe)
    std::int32_t Value = 0;
};

// Names of the types the thrower module reports, in this order.
enum ModuleType { ProbeType, ProbeSequenceType, DisposedType, ModuleOnlyType, ModuleTypeCount };
inline constexpr const char* moduleOnlyTypeName = "com.vesk.orlin.test.RegisteredInTheModule";

using ThrowFunction = void (*)();
// What ovra_test_throw_kind throws.
enum ThrownKind { ThrowSqlException, ThrowSqlWarning, ThrowUnknownProperty, ThrowPropertyVeto, ThrowWrappedTarget };
using ThrowKindFunction = void (*)(int which);
using MakeAnyFunction = void (*)(ovra::Any* out, int which);
using TypeFunction = void (*)(ovra::Type* out, int which);

// Implementation names the component module serves.
inline constexpr const char* componentName = "ovra.test.Component";
inline constexpr const char* simpleComponentName = "ovra.test.Simple";
// Served like componentName, but handed out through the factory's XServiceInfo.
inline constexpr const char* otherInterfaceComponentName = "ovra.test.ThroughServiceInfo";
using CounterFunction = int (*)();

} // namespace ovra_test
