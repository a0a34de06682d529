// Console program that drives the decoder by hand. (stub: to be built)
int main() { return 0; }
