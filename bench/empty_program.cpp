// empty_program: a program that does nothing, linked as symconv is. What it
// costs to start and end is what any run of symconv costs before its own work.
int main() { return 0; }
