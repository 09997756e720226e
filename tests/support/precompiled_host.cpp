// SPDX-License-Identifier: GPL-3.0-or-later
// Carries a precompiled header that the tests reuse; the program itself does nothing.
int main() {
    return 0;
}
