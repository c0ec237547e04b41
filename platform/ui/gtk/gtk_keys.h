#pragma once
// GDK key values → the key codes of plat::ui (0 for keys the program has no use for).
namespace plat::ui {
int KeyCodeFromGdk(unsigned keyval);
}
