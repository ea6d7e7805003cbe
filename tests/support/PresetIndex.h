#pragma once

#include "presets/FactoryPreset.h"

#include <gtest/gtest.h>

#include <string>

namespace ox::test
{

/** The index of the factory preset of that name in the table; a failure and 0 when none. */
inline int presetIndex (const std::string& name)
{
    const auto& table = factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return (int) i;
    ADD_FAILURE() << "no factory preset " << name;
    return 0;
}

} // namespace ox::test
