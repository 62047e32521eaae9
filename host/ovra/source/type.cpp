/*
 * Keeps one shared descriptor per type name in a process-wide registry, and lets a Type be a
 * handle on such a descriptor. Lookups that use the same name end at the same pointer, so walking
 * and comparing types needs pointer comparison and no lock. Any equality builds on this: it first
 * compares the two value types, then picks a comparison by type class.
 */
#include <ovra/any.hpp>
#include <ovra/exceptions.hpp>
#include <ovra/mutex.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ovra {

struct TypeDescription {
    TypeClass typeClass;
    String name;
    // Both links are borrowed from the registry, which owns the descriptors; null means there is
    // no base or no element type.
    const TypeDescription* base;
    const TypeDescription* element;
};

namespace {

// Descriptors live for the whole process; they are never removed.
struct TypeRegistry {
    // Guards byName; the descriptors themselves are read without it, since they are handed out as
    // const and stay at a fixed address behind their unique_ptr.
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<TypeDescription>> byName;

    const TypeDescription* get(TypeClass typeClass, const std::string& name, const TypeDescription* base,
                               const TypeDescription* element) {
        std::lock_guard<std::mutex> guard(mutex);
        // The first registration of a name decides its descriptor. A later call with the same name
        // gets that one back, and its typeClass, base and element arguments are ignored.
        auto& slot = byName[name];
        if (!slot) slot.reset(new TypeDescription{typeClass, String::fromAscii(name), base, element});
        return slot.get();
    }
};

TypeRegistry& registry() {
    static TypeRegistry* instance = new TypeRegistry; // deliberately never destroyed: types outlive statics
    return *instance;
}

const TypeDescription* voidDescription() {
    // Caching the pointer means that default-constructing a Type takes the registry lock just
    // once.
    static const TypeDescription* description = registry().get(TypeClass::Void, "void", nullptr, nullptr);
    return description;
}

} // namespace

Type::Type() noexcept : description_(voidDescription()) {}

Type Type::get(TypeClass typeClass, const char* name, const Type* base) {
    return Type(registry().get(typeClass, name, base ? base->description_ : nullptr, nullptr));
}

Type Type::sequenceOf(const Type& element) {
    // The element name is part of the key, so an element named "void" gives "[]void" and a
    // sequence of that gives "[][]void".
    std::string name = "[]" + element.name().toAsciiLossy();
    return Type(registry().get(TypeClass::Sequence, name, nullptr, element.description_));
}

TypeClass Type::typeClass() const noexcept { return description_->typeClass; }
const String& Type::name() const noexcept { return description_->name; }
// A missing base is reported as the void type, so callers can use the result without a null check.
Type Type::base() const noexcept { return description_->base ? Type(description_->base) : Type(); }
Type Type::element() const noexcept { return description_->element ? Type(description_->element) : Type(); }

// Walks from this type up its base chain, so a type is assignable to itself and to its ancestors,
// but not to a type derived from it.
bool Type::isAssignableTo(const Type& other) const noexcept {
    for (const TypeDescription* d = description_; d; d = d->base)
        if (d == other.description_) return true;
    return false;
}

const Type& XInterface::staticType() {
    static const Type type = Type::get(TypeClass::Interface, "com.vesk.orlin.lang.XInterface");
    return type;
}

void Any::throwCannotExtract(const Type& from, const Type& to) {
    throw RuntimeException(String::fromAscii("cannot extract a value of type ")
                               .concat(from.name())
                               .concat(String::fromAscii(" as "))
                               .concat(to.name()),
                           nullptr);
}

bool operator==(const Any& a, const Any& b) {
    // No widening happens here: an int16 1 and an int32 1 are unequal. Past this line both sides
    // hold the same type, so each get below asks for exactly the type held.
    if (a.getValueType() != b.getValueType()) return false;
    switch (a.getValueType().typeClass()) {
    case TypeClass::Void: return true;
    case TypeClass::Boolean: return a.get<bool>() == b.get<bool>();
    case TypeClass::Byte: return a.get<std::int8_t>() == b.get<std::int8_t>();
    case TypeClass::Short: return a.get<std::int16_t>() == b.get<std::int16_t>();
    case TypeClass::UnsignedShort: return a.get<std::uint16_t>() == b.get<std::uint16_t>();
    case TypeClass::Long: return a.get<std::int32_t>() == b.get<std::int32_t>();
    case TypeClass::UnsignedLong: return a.get<std::uint32_t>() == b.get<std::uint32_t>();
    case TypeClass::Hyper: return a.get<std::int64_t>() == b.get<std::int64_t>();
    case TypeClass::UnsignedHyper: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case TypeClass::Float: return a.get<float>() == b.get<float>();
    case TypeClass::Double: return a.get<double>() == b.get<double>();
    case TypeClass::String: return a.get<String>() == b.get<String>();
    case TypeClass::Type: return a.get<Type>() == b.get<Type>();
    case TypeClass::Interface: return sameObject(a.heldInterface(), b.heldInterface());
    default:
        // Structs, sequences and exceptions compare by identity of their box.
        return a.box() == b.box();
    }
}

bool sameObject(XInterface* a, XInterface* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Pointers to different interfaces of one object can differ, so both sides are asked for
    // XInterface and the answers are compared. This relies on an object giving the same XInterface
    // pointer each time.
    Reference<XInterface> x(a, Query), y(b, Query);
    return x.get() == y.get();
}

} // namespace ovra
