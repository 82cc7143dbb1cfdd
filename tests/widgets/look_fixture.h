#pragma once
// Tests that change the process-wide look put it back to the start values afterwards.
#include <gtest/gtest.h>

#include "widgets/ObLook.h"

class LookTest : public ::testing::Test {
protected:
    static void SetLook(char look, char size = 'n', bool btnFlag = false) {
        ObSetLook(look, size, btnFlag, true, QColor(0x83, 0x83, 0x83), Qt::black, QColor(0xAB, 0xAB, 0xAB));
    }
    void TearDown() override { SetLook('W'); }
};
