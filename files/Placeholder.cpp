// Replaced as the file operations arrive.
