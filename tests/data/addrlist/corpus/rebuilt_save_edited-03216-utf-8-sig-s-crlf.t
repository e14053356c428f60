taro.0@example.co.jp;a b;"a b
予\定;#x
"①②
能登";taro.1@example.co.jp;ポ表ソ;"①②;memo";"TEL 03-1234;#x"
Jean;山田2@example.jp
