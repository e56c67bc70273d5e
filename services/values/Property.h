#pragma once

namespace kvinterfaces
{
/** A named property of a document copy; the kind says which subclass it is. */
class Property
{
public:
    Property() = default;
    virtual ~Property() = default;

    Property(const Property&) = default;
    Property& operator=(const Property&) = default;

    virtual int getKind() const = 0;
    virtual void clear() = 0;
};
} // namespace kvinterfaces
