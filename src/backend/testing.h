#pragma once

// The seams that tests set instead of mocks. Each names a built-in default of the program that a
// test must be able to point elsewhere, such as at loopback, a temporary folder or another
// platform's rules. The program itself never calls these setters.
namespace backend::testing {} // namespace backend::testing
