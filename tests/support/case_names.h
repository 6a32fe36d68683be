#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zv::test {

// The name of a table row in test output: its `what` text with every character other than a letter or digit
// turned into '_'. Use as the name generator of INSTANTIATE_TEST_SUITE_P.
struct CaseName
{
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    }
};

} // namespace zv::test
