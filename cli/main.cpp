// The `tidemark` command: the host's front door.
int main() { return 0; }
