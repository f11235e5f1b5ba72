// guide block
