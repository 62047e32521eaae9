#pragma once

// Extended result-set interfaces: bookmarks and deletion of several rows.

#include <ovra/any.hpp>

#include <cstdint>

namespace tolqx {

class XRowLocate : public ovra::XInterface {
    OVRA_INTERFACE("tolqx", XRowLocate)
    // A value that identifies the current row.
    virtual ovra::Any getBookmark() = 0;
    virtual bool moveToBookmark(const ovra::Any& bookmark) = 0;
    virtual bool moveRelativeToBookmark(const ovra::Any& bookmark, std::int32_t rows) = 0;
    // How the rows of the two bookmarks are ordered.
    virtual std::int32_t compareBookmarks(const ovra::Any& first, const ovra::Any& second) = 0;
    virtual bool hasOrderedBookmarks() = 0;
    virtual std::int32_t hashBookmark(const ovra::Any& bookmark) = 0;
};

class XDeleteRows : public ovra::XInterface {
    OVRA_INTERFACE("tolqx", XDeleteRows)
    // Deletes the rows of the given bookmarks; one result per row, non-zero when deleted.
    virtual ovra::Sequence<std::int32_t> deleteRows(const ovra::Sequence<ovra::Any>& rows) = 0;
};

} // namespace tolqx
