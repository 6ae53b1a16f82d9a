// The one executable: installer and launcher (no argument), agent ("--agent"),
// or a shortcut that opens the page ("--open").
int main() { return 0; }
