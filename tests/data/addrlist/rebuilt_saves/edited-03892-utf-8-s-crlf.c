taro.0@example.co.jp;=1+2"'quoted;"Jean
能登;bad address 1;#x
"ポ表ソ
株式会社";taro.2@example.co.jp;"あ
;予\定";佐藤花子
taro.3@example.co.jp;Jean";"#x
O'Neil
<b4@example.jp>;能登";佐藤花子;"あ
山田 太郎;x
