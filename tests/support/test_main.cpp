// Test entry: UTF-8 character classes, as the programs set them.
#include <gtest/gtest.h>

#include "platform/text.h"

int main(int argc, char** argv) {
    win::UseUtf8CharacterClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
