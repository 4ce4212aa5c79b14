// The command-line definition.
