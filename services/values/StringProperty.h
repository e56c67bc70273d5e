#pragma once

#include "services/values/Property.h"

#include <string>

namespace kvinterfaces
{
/** A property holding one wide text; its kind is 1. */
class StringProperty : public Property
{
public:
    static constexpr int kind = 1;

    StringProperty() = default;
    ~StringProperty() override;

    int getKind() const override { return kind; }
    void clear() override { value.clear(); }

    virtual std::u16string getValue() const { return value; }
    virtual void setValue(const std::u16string& newValue) { value = newValue; }

private:
    std::u16string value;
};
} // namespace kvinterfaces
